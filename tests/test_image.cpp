// Image blocks: header, pitch, mask fill, both layouts, copying, and the
// screen described as a target of the same shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <vrell/draw/rotozoom.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>
#include "headless_screen.h"

using namespace vrell;

namespace {
// Copies the word out with memcpy, so no offset into the block raises an alignment or aliasing
// question. The value comes back in the byte order of the machine.
std::uint32_t word_at(const void* block, std::size_t offset) {
    std::uint32_t w = 0;
    std::memcpy(&w, static_cast<const unsigned char*>(block) + offset, sizeof w);
    return w;
}

// Every pixel slot of the image, row padding included, read through the raw
// block offsets.
std::vector<Color> all_slots(const Image* image) {
    // The pitch counts bytes, so pitch / 4 is the number of slots in a row. A 5 x 1 image with
    // pitch 32 gives 8 slots, three of them padding.
    const std::size_t count = static_cast<std::size_t>(image->height) * static_cast<std::size_t>(image->pitch / 4);
    std::vector<Color> slots(count);
    for (std::size_t i = 0; i < count; ++i) slots[i] = word_at(image, 32 + 4 * i);
    return slots;
}
}  // namespace

// The expected pitches are width * 4 rounded up to a multiple of 16: 5 pixels take 20 bytes and
// get 32, 101 take 404 and get 416, while 100 take exactly 400 and get no padding.
TEST(ImageCreate, HeaderPitchAndMaskFillIncludingPadding) {
    HeadlessScreen screen;
    struct Case {
        std::int32_t width, height, pitch;
    };
    for (const Case c : {Case{1, 1, 16}, Case{4, 2, 16}, Case{5, 1, 32}, Case{101, 3, 416}, Case{100, 50, 400},
                         Case{1101, 1000, 4416}}) {  // a block large enough for huge pages
        Image* image = image_create(c.width, c.height);
        ASSERT_NE(image, nullptr) << c.width << "x" << c.height;
        // The header is read by byte offset rather than by field name, so moving a field in the
        // struct fails here even though code using the names would still compile.
        EXPECT_EQ(word_at(image, 0), 7u);
        EXPECT_EQ(word_at(image, 4), 4u);
        EXPECT_EQ(word_at(image, 8), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(word_at(image, 12), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(word_at(image, 16), static_cast<std::uint32_t>(c.pitch));
        // The slots read here run to the last byte of a 32 + height * pitch
        // block (48 bytes for 1 x 1), which AddressSanitizer guards.
        for (const Color slot : all_slots(image)) ASSERT_EQ(slot, MASK_COLOR) << c.width << "x" << c.height;
        image_destroy(image);
    }
}

TEST(ImageCreate, PixelOffsetOfTheLastPixel) {
    HeadlessScreen screen;
    Image* image = image_create(100, 50);
    ASSERT_NE(image, nullptr);
    // Pixel (99, 49) lies at 32 + 49 * 400 + 99 * 4 = 20028, the last word of a 20032-byte block.
    // The slot before it must still hold the mask colour, which shows that just one word was
    // written.
    image_pixel(image, 99, 49) = 0x12345678u;
    EXPECT_EQ(word_at(image, 32 + 49 * 400 + 396), 0x12345678u);
    EXPECT_EQ(word_at(image, 32 + 49 * 400 + 392), MASK_COLOR);
    const Canvas canvas = image_canvas(image);
    EXPECT_EQ(canvas.width, 100);
    EXPECT_EQ(canvas.height, 50);
    EXPECT_EQ(canvas.pitch, 400);
    // The canvas points into the image's own block. It holds no copy, so it must not be used once
    // the image is destroyed.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(canvas.pixels), reinterpret_cast<unsigned char*>(image) + 32);
    image_destroy(image);
}

// Offline tools make images before any screen, and keep making them after one.
TEST(ImageCreate, The32BitImageWithOrWithoutAScreen) {
    // A failed ASSERT_NE leaves just this lambda, so the checks for the later states still run.
    // The state text tells which call failed.
    const auto check = [](const char* state) {
        Image* image = image_create(5, 2);
        ASSERT_NE(image, nullptr) << state;
        EXPECT_EQ(image->type, IMAGE_TYPE) << state;
        EXPECT_EQ(image->bpp, 4) << state;
        EXPECT_EQ(image->pitch, 32) << state;
        // Two rows of 32 / 4 = 8 slots make the 16 expected words, padding included.
        EXPECT_EQ(all_slots(image), std::vector<Color>(16, MASK_COLOR)) << state;
        image_destroy(image);
    };
    check("runtime not started");
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    check("no screen open");
    ASSERT_TRUE(screen_open(8, 8, 32, 0, 0, 0));
    check("a screen open");
    screen_close();
    check("screen closed");
    runtime_stop();
    check("runtime stopped");
}

// Every drawing call into an image draws the same pixels whether or not a
// screen is open (opaque colours: only an alpha-aware screen blends).
TEST(ImageDrawing, TheSamePixelsWithoutAScreen) {
    // Each call builds its own source and target, so the two runs can differ only through the
    // state of the screen.
    const auto draw_all = []() {
        Image* source = image_create(6, 5);
        // Green reaches 5 * 40 = 200 and blue 4 * 50 = 200, so neither spills into the next byte,
        // and all thirty source pixels differ.
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 6; ++x) image_pixel(source, x, y) = 0xFF000000u | (x * 40u) << 8 | y * 50u;
        Image* target = image_create(40, 30);
        draw_box(target, 1, 1, 12, 8, 0xFF204060u, 1);
        draw_line(target, 0, 29, 39, 3, 0xFFFFFFFFu);
        draw_circle(target, 30, 20, 6, 0xFF00FF00u, 0);
        draw_text(target, "Vr", 2, 2.0f, 18.0f, 0xFFFF8000u, nullptr);
        draw_rotozoom(target, 20, 10, source, 2.0f, 1.5f, 0.3f, 0, 200);
        // The slots are copied out before the target is destroyed, because the pixels live in its
        // block.
        std::vector<Color> slots = all_slots(target);
        image_destroy(target);
        image_destroy(source);
        return slots;
    };
    // This run has to come before the HeadlessScreen below, whose constructor opens the screen.
    const std::vector<Color> offline = draw_all();
    // Without this count, two blank targets would compare equal and the test would pass with
    // nothing drawn. The target has 40 * 30 = 1200 slots.
    EXPECT_GT(std::count_if(offline.begin(), offline.end(), [](Color c) { return c != MASK_COLOR; }), 200);
    HeadlessScreen screen(64, 48, 0);
    EXPECT_EQ(draw_all(), offline);
}

TEST(ImageCreate, NoImageForBadSizesOrTooLargeBlocks) {
    // 65536 x 65536 pixels take 2^34 bytes, which a 32-bit product would wrap to 0. 8192 x 65536
    // take 2^31 bytes, one past the limit before the header is even added.
    const std::int32_t sizes[][2] = {{0, 1}, {1, 0}, {-1, 5}, {5, -1}, {INT_MIN, INT_MIN},
                                     // blocks beyond 2^31 - 1 bytes
                                     {65536, 65536}, {INT_MAX, 1}, {1, INT_MAX}, {8192, 65536}};
    for (const auto& s : sizes) EXPECT_EQ(image_create(s[0], s[1]), nullptr) << s[0] << "x" << s[1];
    image_destroy(nullptr);  // accepted, does nothing
}

TEST(ImageCanvas, OldLayoutIsReadFromItsFourByteHeader) {
    std::vector<unsigned char> block(4 + 100 * 50 * 4);
    // Read as little-endian 16-bit words, these are 0x0324 = 100 * 8 + 4, the width above three
    // bits of bytes per pixel, and 0x0032 = 50 rows. Rows are packed, so the pitch is 100 * 4 =
    // 400.
    const unsigned char header[4] = {0x24, 0x03, 0x32, 0x00};
    std::memcpy(block.data(), header, 4);
    const Canvas canvas = image_canvas(reinterpret_cast<Image*>(block.data()));
    EXPECT_EQ(canvas.width, 100);
    EXPECT_EQ(canvas.height, 50);
    EXPECT_EQ(canvas.pitch, 400);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(canvas.pixels), block.data() + 4);
}

TEST(ImageCopy, ClippedAndUnchanged) {
    HeadlessScreen screen;  // alpha-aware: the copy must still not blend
    Image* src = image_create(3, 2);
    Image* dst = image_create(5, 4);  // pitch 32: three padding slots a row
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    // The values include the mask colour and several alpha bytes, so a copy that skipped masked
    // pixels or blended would give different words.
    const Color values[2][3] = {{0x00123456u, MASK_COLOR, 0x80FFFFFFu}, {0xFF000000u, 0x01020304u, 0x7F7F7F7Fu}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image_pixel(src, x, y) = values[y][x];
    constexpr Color SENTINEL = 0xDEADBEEFu;
    // The sentinel also fills the padding, so a write past column 4 shows up in the counts below.
    Color* slots = image_pixels(dst);
    std::fill(slots, slots + 4 * 8, SENTINEL);

    image_copy(src, dst, -1, 3);  // only src columns 1..2 of row 0 land, at (0..1, 3)
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            Color expected = SENTINEL;
            // The copy starts at x = -1, so target column x takes source column x + 1: (0, 3) gets
            // the mask colour and (1, 3) gets 0x80FFFFFF.
            if (y == 3 && x <= 1) expected = values[0][x + 1];
            EXPECT_EQ(slots[y * 8 + x], expected) << x << "," << y;
        }

    image_copy(src, dst, 4, -1);  // src (0, 1) to dst (4, 0)
    EXPECT_EQ(image_pixel(dst, 4, 0), values[1][0]);
    // Source columns 1 and 2 would land in columns 5 and 6, past the width of 5 but still inside
    // the 8-slot row.
    EXPECT_EQ(slots[5], SENTINEL) << "padding is never written";
    // INT_MAX plus the source width overflows 32 bits, so clipping must cope with that. Offsets 5
    // and -3 are the nearest that miss completely, one on each side.
    for (const auto& far : {std::pair{INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {5, 0}, {-3, 0}}) {
        image_copy(src, dst, far.first, far.second);  // entirely outside: nothing changes
    }
    // Two slots changed in the first copy and one in the second.
    EXPECT_EQ(std::count(slots, slots + 32, SENTINEL), 32 - 3);
    // An old-layout block of one byte a pixel (8 x 2: rows of 8 bytes) cannot
    // take or give 32-bit rows: nothing is copied, nothing is overrun.
    std::vector<unsigned char> narrow(4 + 8 * 2, 0xAB);
    // The same packing as in the old-layout test: 8 * 8 + 1 = 65 means a width of 8 at one byte a
    // pixel.
    const std::uint16_t word0 = (8 << 3) | 1, rows = 2;
    std::memcpy(narrow.data(), &word0, 2);
    std::memcpy(narrow.data() + 2, &rows, 2);
    image_copy(src, reinterpret_cast<Image*>(narrow.data()), 0, 0);
    // The count starts after the four header bytes, so it covers just the 16 pixel bytes.
    EXPECT_EQ(std::count(narrow.begin() + 4, narrow.end(), 0xAB), 16);
    image_copy(reinterpret_cast<Image*>(narrow.data()), dst, 0, 0);
    EXPECT_EQ(std::count(slots, slots + 32, SENTINEL), 32 - 3);
    image_copy(nullptr, dst, 0, 0);
    image_copy(src, nullptr, 0, 0);
    image_destroy(src);
    image_destroy(dst);
}

TEST(ScreenInfo, DescribesTheOpenScreenAndTheDesktopWithoutOne) {
    {
        HeadlessScreen screen;
        const ScreenInfo info = screen_info();
        EXPECT_EQ(info.width, 800);
        EXPECT_EQ(info.height, 600);
        EXPECT_EQ(info.bits_per_pixel, 32);
        EXPECT_EQ(info.bytes_per_pixel, 4);
        EXPECT_EQ(info.pitch, 3200);
        // A null target stands for the screen. With no screen open, as further down, the canvas
        // has null pixels.
        const Canvas canvas = target_canvas(nullptr);
        EXPECT_EQ(canvas.pixels, screen_pixels());
        EXPECT_EQ(canvas.pitch, 3200);
    }
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    const ScreenInfo info = screen_info();
    EXPECT_EQ(info.width, 1024);  // the headless desktop
    EXPECT_EQ(info.height, 768);
    EXPECT_EQ(info.bits_per_pixel, 0);
    EXPECT_EQ(info.bytes_per_pixel, 0);
    EXPECT_EQ(info.pitch, 0);
    EXPECT_EQ(screen_pixels(), nullptr);
    EXPECT_EQ(target_canvas(nullptr).pixels, nullptr);
    runtime_stop();
}

TEST(ScreenLock, OnlyTheOutermostUnlockPresents) {
    // Locks nest: after two locks, the first unlock leaves one open and the second presents. An
    // unlock with none open must not upset the count.
    HeadlessScreen screen;
    screen_lock();
    screen_lock();
    screen_unlock(0, 9);
    EXPECT_EQ(headless_present_count(), 0) << "an inner unlock presents nothing";
    EXPECT_TRUE(screen_locked());
    screen_unlock(-1, -1);
    EXPECT_EQ(headless_present_count(), 1);
    EXPECT_FALSE(screen_locked());
    screen_unlock(-1, -1);
    EXPECT_EQ(headless_present_count(), 1) << "an unlock without a lock presents nothing";
    // A flip presents at once, with no lock held.
    screen_flip();
    EXPECT_EQ(headless_present_count(), 2);
}
