// Bitmap loading: load_bitmap's size and failure rules, and the decoder's
// formats, built byte by byte with the test BMP writer, plus a few files
// written by ImageMagick as a real-world check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <vrell/draw/load_bitmap.h>
#include "headless_screen.h"
#include <vrell/runtime/bmp.h>
#include <vrell/runtime/image.h>
#include "tests/bmp_writer.h"

using namespace vrell;

namespace {
constexpr Color M = MASK_COLOR;

// What load_bitmap made of a file: its size and pixels, row-major from the top.
struct Loaded {
    bool image = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Color> pixels;
    Color at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Loaded take(Image* image) {
    Loaded out;
    if (image == nullptr) return out;
    out.image = true;
    out.width = image->width;
    out.height = image->height;
    for (std::int32_t y = 0; y < image->height; ++y)
        for (std::int32_t x = 0; x < image->width; ++x) out.pixels.push_back(image_pixel(image, x, y));
    image_destroy(image);
    return out;
}

std::string temp_path(const std::string& name) {
    return (std::filesystem::path(::testing::TempDir()) / ("vrell-bmp-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Writes bytes to a file of its own and loads it.
Loaded load_bytes(const std::vector<std::uint8_t>& bytes) {
    const std::string path = temp_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
    EXPECT_TRUE(bmp_write_file(path, bytes));
    Loaded out = take(load_bitmap(path.c_str()));
    std::filesystem::remove(path);
    return out;
}
Loaded load_file(const BmpFile& file) { return load_bytes(bmp_encode(file)); }

// 24-bit rows from colours (0x00RRGGBB), given bottom row first.
std::vector<std::uint8_t> rows24(const std::vector<std::vector<Color>>& rows) {
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const auto& row : rows) {
        std::vector<std::uint8_t> out;
        for (Color c : row) out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                                   static_cast<std::uint8_t>(c >> 16)});
        bytes.push_back(out);
    }
    return bmp_rows(bytes);
}

std::vector<std::uint8_t> words32(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> out(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) bmp_put32(out, 4 * i, words[i]);
    return out;
}

BmpFile file24(std::int32_t width, std::int32_t height, const std::vector<std::vector<Color>>& rows) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.data = rows24(rows);
    return f;
}

BmpFile palette_file(std::uint16_t bits, std::int32_t width, std::int32_t height, std::vector<std::uint32_t> palette,
                     std::vector<std::uint8_t> data) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bit_count = bits;
    f.palette = std::move(palette);
    f.data = std::move(data);
    return f;
}

using Pixels = std::vector<Color>;
}  // namespace

class Bitmap : public ::testing::Test {
    HeadlessScreen screen{64, 64};
};

TEST_F(Bitmap, TwentyFourBitRowsAndRowOrder) {
    // 2 x 1: bytes 00 00 FF, 00 FF 00 and two bytes of padding.
    BmpFile wide;
    wide.width = 2;
    wide.data = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};
    const Loaded a = load_file(wide);
    ASSERT_TRUE(a.image);
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 1);
    EXPECT_EQ(a.pixels, (Pixels{0xFFFF0000u, 0xFF00FF00u}));

    // 1 x 2: the first stored row is the bottom one.
    const Loaded b = load_file(file24(1, 2, {{0x0000FFu}, {0xFFFFFFu}}));
    ASSERT_TRUE(b.image);
    EXPECT_EQ(b.pixels, (Pixels{0xFFFFFFFFu, 0xFF0000FFu}));

    // Odd width 3: each row padded from 9 to 12 bytes.
    const Loaded c = load_file(file24(3, 2, {{0x010203u, 0x040506u, 0x070809u}, {0xA0B0C0u, 0xD0E0F0u, 0x112233u}}));
    EXPECT_EQ(c.pixels, (Pixels{0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF112233u, 0xFF010203u, 0xFF040506u, 0xFF070809u}));
}

TEST_F(Bitmap, ThirtyTwoBitKeepsTheFourthByteAsAlpha) {
    BmpFile f;
    f.width = 2;
    f.bit_count = 32;
    f.data = words32({0x00112233u, 0x80445566u});
    EXPECT_EQ(load_file(f).pixels, (Pixels{0x00112233u, 0x80445566u}));
    // The same picture as 24-bit comes out opaque.
    EXPECT_EQ(load_file(file24(2, 1, {{0x112233u, 0x445566u}})).pixels, (Pixels{0xFF112233u, 0xFF445566u}));
}

TEST_F(Bitmap, PaletteFormats) {
    // 8-bit with 256 entries (offset 1078): entry 5 is stored 10 20 30 00.
    std::vector<std::uint32_t> palette(256, 0x000000u);
    palette[5] = 0x302010u;
    palette[7] = 0xABCDEFu;
    const BmpFile eight = palette_file(8, 3, 1, palette, bmp_rows({{5, 7, 5}}));
    EXPECT_EQ(bmp_encode(eight).size(), 1078u + 4u);
    EXPECT_EQ(load_file(eight).pixels, (Pixels{0xFF302010u, 0xFFABCDEFu, 0xFF302010u}));

    // 1-bit, width 3: row byte 0xA0 gives 1, 0, 1; each row takes 4 bytes.
    const Loaded one = load_file(palette_file(1, 3, 2, {0x000000u, 0xFFFFFFu}, bmp_rows({{0xA0}, {0x40}})));
    EXPECT_EQ(one.pixels, (Pixels{0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}));

    // 4-bit: the high half of a byte is the left pixel.
    const Loaded four = load_file(palette_file(4, 3, 1, {0x0u, 0x111111u, 0x222222u, 0x333333u}, bmp_rows({{0x12, 0x30}})));
    EXPECT_EQ(four.pixels, (Pixels{0xFF111111u, 0xFF222222u, 0xFF333333u}));

    // An index with no entry in the file leaves its pixel MASK_COLOR.
    const Loaded missing = load_file(palette_file(8, 3, 1, {0x123456u, 0x654321u}, bmp_rows({{1, 2, 255}})));
    EXPECT_EQ(missing.pixels, (Pixels{0xFF654321u, M, M}));
}

TEST_F(Bitmap, PixelDataIsReadFromItsOffset) {
    // A 2-byte gap after the headers: reading straight after them would shift
    // every pixel by two bytes.
    BmpFile gap24 = file24(2, 1, {{0x112233u, 0x445566u}});
    gap24.gap = 2;
    EXPECT_EQ(load_file(gap24).pixels, (Pixels{0xFF112233u, 0xFF445566u}));

    // An 8-bit file with a 6-byte gap after its two entries: the gap counts as
    // one more (unused) entry and the rows still come from the offset.
    BmpFile gap8 = palette_file(8, 3, 1, {0xFF0000u, 0x00FF00u}, bmp_rows({{1, 0, 1}}));
    gap8.gap = 6;
    EXPECT_EQ(load_file(gap8).pixels, (Pixels{0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u}));

    // A gap of whole entries: both readings agree.
    BmpFile whole = gap8;
    whole.gap = 8;
    EXPECT_EQ(load_file(whole).pixels, (Pixels{0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u}));

    // An offset that points into the headers: the rows follow the headers.
    BmpFile low = file24(2, 1, {{0x112233u, 0x445566u}});
    low.offset_field = 0;
    EXPECT_EQ(load_file(low).pixels, (Pixels{0xFF112233u, 0xFF445566u}));
    // ... and a palette file then has no entries.
    BmpFile low8 = palette_file(8, 2, 1, {}, bmp_rows({{0, 0}}));
    low8.offset_field = 20;
    EXPECT_EQ(load_file(low8).pixels, (Pixels{M, M}));

    // More than 256 entries' worth of offset: 256 are read, rows from the offset.
    std::vector<std::uint32_t> palette(256, 0x0u);
    palette[1] = 0x0000FFu;
    BmpFile far = palette_file(8, 1, 1, palette, bmp_rows({{1}}));
    far.gap = 40;
    EXPECT_EQ(load_file(far).pixels, (Pixels{0xFF0000FFu}));
}

TEST_F(Bitmap, LargeInfoHeaders) {
    for (std::uint32_t info_size : {52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(info_size);
        BmpFile rgb = file24(2, 1, {{0x112233u, 0x445566u}});
        rgb.info_size = info_size;
        EXPECT_EQ(load_file(rgb).pixels, (Pixels{0xFF112233u, 0xFF445566u}));

        // 32-bit bit fields with an alpha mask (where the header has room for one).
        BmpFile fields;
        fields.width = 2;
        fields.bit_count = 32;
        fields.compression = 3;
        fields.info_size = info_size;
        fields.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
        fields.data = words32({0x40112233u, 0x00445566u});
        const Pixels expected =
            info_size >= 56 ? Pixels{0x40112233u, 0x00445566u} : Pixels{0xFF112233u, 0xFF445566u};
        EXPECT_EQ(load_file(fields).pixels, expected);
    }
}

TEST_F(Bitmap, BitFieldLayouts) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;  // after a 40-byte header
        std::uint32_t pixel;
        Color expected;
    };
    const std::vector<Case> cases = {
        {"XRGB8888: no alpha mask, opaque", 32, 3, {0xFF0000u, 0xFF00u, 0xFFu}, 0x00123456u, 0xFF123456u},
        {"no blue mask: blue is 0", 32, 3, {0xFF0000u, 0xFF00u, 0u}, 0x00123456u, 0xFF123400u},
        {"RGBA8888", 32, 6, {0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu}, 0x12345680u, 0x80123456u},
        {"ABGR8888", 32, 6, {0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u}, 0x80563412u, 0x80123456u},
        {"10-10-10-2 keeps the top 8 bits", 32, 6, {0x3FF00000u, 0xFFC00u, 0x3FFu, 0xC0000000u},
         (3u << 30) | (0x3FFu << 20) | (0x200u << 10) | 0x004u, 0xFFFF8001u},
        {"RGB565", 16, 3, {0xF800u, 0x07E0u, 0x001Fu}, (31u << 11) | (32u << 5) | 1u, 0xFFFF8208u},
        {"ARGB1555", 16, 6, {0x7C00u, 0x03E0u, 0x001Fu, 0x8000u}, 0x8000u | (16u << 10) | 31u, 0xFF8400FFu},
        {"RGB555 without bit fields", 16, 0, {}, (1u << 10) | (2u << 5) | 3u, 0xFF081019u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.width = 1;
        f.bit_count = c.bits;
        f.compression = c.compression;
        f.masks = c.masks;
        f.data = c.bits == 32 ? words32({c.pixel}) : bmp_rows({{static_cast<std::uint8_t>(c.pixel),
                                                                static_cast<std::uint8_t>(c.pixel >> 8)}});
        EXPECT_EQ(load_file(f).pixels, Pixels{c.expected});
    }
}

TEST_F(Bitmap, RunLengthEncoded) {
    const std::vector<std::uint32_t> palette = {0x000000u, 0x111111u, 0x222222u, 0x333333u};
    constexpr Color K = 0xFF000000u, A = 0xFF111111u, B = 0xFF222222u, C = 0xFF333333u;
    // RLE8, 4 x 3: the bottom row a run of 3 and end of line; the middle row
    // an odd absolute run (padded), then a delta straight up; one pixel at x 3
    // of the top row and end of bitmap. What the codes skip stays MASK_COLOR.
    BmpFile rle8 = palette_file(8, 4, 3, palette, {3, 1, 0, 0,                 //
                                                  0, 3, 2, 3, 1, 0, 0, 2, 0, 1,  //
                                                  1, 0, 0, 1});
    rle8.compression = 1;
    EXPECT_EQ(load_file(rle8).pixels, (Pixels{M, M, M, K,  //
                                              B, C, A, M,  //
                                              A, A, A, M}));

    // RLE4, 6 x 1: a run alternating two indices, then an absolute run of 3
    // (two bytes, no pad).
    BmpFile rle4 = palette_file(4, 6, 1, palette, {3, 0x12, 0, 3, 0x30, 0x10, 0, 1});
    rle4.compression = 2;
    EXPECT_EQ(load_file(rle4).pixels, (Pixels{A, B, A, C, K, A}));

    // Malformed data stops the decode and keeps what came before it.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        Pixels expected;  // 2 x 2
    };
    const std::vector<Case> cases = {
        {"no end-of-bitmap", {2, 1}, {M, M, A, A}},
        {"delta above the top row", {2, 1, 0, 2, 0, 5, 2, 2}, {M, M, A, A}},
        {"delta past the row end", {1, 1, 0, 2, 9, 0, 1, 2}, {M, M, A, M}},
        {"pixels above the top row", {2, 1, 0, 0, 2, 2, 0, 0, 2, 3, 0, 1}, {B, B, A, A}},
        {"a run past the row end is clipped", {5, 1, 0, 0, 1, 3, 0, 1}, {C, M, A, A}},
        {"absolute run cut short", {0, 4, 1, 2}, {M, M, M, M}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f = palette_file(8, 2, 2, palette, c.data);
        f.compression = 1;
        EXPECT_EQ(load_file(f).pixels, c.expected);
    }
}

TEST_F(Bitmap, TruncatedFileKeepsTheRowsRead) {
    std::vector<std::vector<Color>> rows;
    for (Color r = 0; r < 10; ++r) rows.push_back(std::vector<Color>(10, 0x010101u * (r + 1)));
    const std::vector<std::uint8_t> full = bmp_encode(file24(10, 10, rows));
    const auto cut_after = [&](std::size_t bytes) { return load_bytes({full.begin(), full.begin() + bytes}); };
    const Loaded cut = cut_after(54 + 4 * 32);  // four stored rows of 30 + 2 padding bytes
    ASSERT_TRUE(cut.image);
    for (std::int32_t y = 0; y < 10; ++y) {
        const Color expected = y >= 6 ? 0xFF000000u + 0x010101u * static_cast<Color>(10 - y) : M;
        for (std::int32_t x = 0; x < 10; ++x) EXPECT_EQ(cut.at(x, y), expected) << x << "," << y;
    }
    // A row cut inside its pixel bytes is not written; one missing only its
    // padding is.
    EXPECT_EQ(cut_after(54 + 4 * 32 + 29).at(0, 5), M);
    EXPECT_EQ(cut_after(54 + 4 * 32 + 30).at(9, 5), 0xFF050505u);
}

TEST_F(Bitmap, NoImage) {
    BmpFile top_down = file24(1, 2, {{0xFFu}, {0xFFu}});
    top_down.height = -2;
    BmpFile huge = file24(1, 1, {{0xFFu}});
    huge.width = 100000;
    huge.height = 100000;
    BmpFile too_many = huge;
    too_many.width = LOAD_BITMAP_MAX_SIDE;
    too_many.height = LOAD_BITMAP_MAX_SIDE;
    BmpFile zero_width = file24(1, 1, {{0xFFu}});
    zero_width.width = 0;
    // OS/2 1.x: a 12-byte header whose 16-bit width, height, planes and bit
    // count make garbage of the 32-bit fields at offsets 18 and 22.
    std::vector<std::uint8_t> os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0,
                                     2, 0, 2, 0, 1, 0, 24, 0};
    os2.resize(26 + 16, 0x7F);

    EXPECT_FALSE(load_file(top_down).image);
    EXPECT_FALSE(load_file(huge).image);
    EXPECT_FALSE(load_file(too_many).image);
    EXPECT_FALSE(load_file(zero_width).image);
    EXPECT_FALSE(load_bytes(os2).image);
    EXPECT_FALSE(load_bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}).image);  // 18 bytes
    EXPECT_FALSE(load_bytes({}).image);
    EXPECT_EQ(load_bitmap(temp_path("does-not-exist.bmp").c_str()), nullptr);
    EXPECT_EQ(load_bitmap(::testing::TempDir().c_str()), nullptr);  // a directory
    EXPECT_EQ(load_bitmap(nullptr), nullptr);
}

TEST(BitmapWithoutScreen, LoadsTheSameImage) {
    const std::string path = temp_path("no-screen.bmp");
    ASSERT_TRUE(bmp_write_file(path, bmp_encode(file24(2, 1, {{0xFF0000u, 0x00FF00u}}))));
    LoadBitmapReport report{};
    Image* image = load_bitmap_report(path.c_str(), &report);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(report.status, LOAD_BITMAP_OK);
    EXPECT_EQ(image_pixel(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(image_pixel(image, 1, 0), 0xFF00FF00u);
    image_destroy(image);
    std::filesystem::remove(path);
}

TEST_F(Bitmap, UndecodedFilesGiveAMaskImageOfTheHeaderSize) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const auto with = [](auto change) {
        BmpFile f = file24(3, 2, {{1, 2, 3}, {4, 5, 6}});
        change(f);
        return bmp_encode(f);
    };
    std::vector<std::uint8_t> not_bm = with([](BmpFile&) {});
    not_bm[0] = 'X';
    std::vector<std::uint8_t> short_header = with([](BmpFile&) {});
    short_header.resize(40);
    const std::vector<Case> cases = {
        {"no BM", not_bm},
        {"header cut short", short_header},
        {"64-byte info header", with([](BmpFile& f) { f.info_size = 64; })},
        {"15 bits", with([](BmpFile& f) { f.bit_count = 15; })},
        {"2 bits", with([](BmpFile& f) { f.bit_count = 2; })},
        {"JPEG compression", with([](BmpFile& f) { f.compression = 4; })},
        {"RLE8 with 24 bits", with([](BmpFile& f) { f.compression = 1; })},
        {"bit fields with 24 bits", with([](BmpFile& f) { f.compression = 3; f.masks = {0xFF0000u, 0xFF00u, 0xFFu}; })},
        {"non-contiguous mask",
         with([](BmpFile& f) { f.bit_count = 32; f.compression = 3; f.masks = {0xF0F000u, 0xF00u, 0xFFu}; })},
        {"overlapping masks",
         with([](BmpFile& f) { f.bit_count = 32; f.compression = 3; f.masks = {0xFF0000u, 0xFFFF00u, 0xFFu}; })},
        {"16-bit mask wider than the pixel",
         with([](BmpFile& f) { f.bit_count = 16; f.compression = 3; f.masks = {0xFF0000u, 0xFF00u, 0xFFu}; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load_bytes(c.bytes);
        ASSERT_TRUE(loaded.image);
        EXPECT_EQ(loaded.width, 3);
        EXPECT_EQ(loaded.height, 2);
        EXPECT_EQ(loaded.pixels, Pixels(6, M));
    }
}

TEST_F(Bitmap, DecoderClipsToTheImageAndReportsStatus) {
    const std::string path = temp_path("clip.bmp");
    ASSERT_TRUE(bmp_write_file(path, bmp_encode(file24(3, 3, {{0x000001u, 0x000002u, 0x000003u},
                                                               {0x000004u, 0x000005u, 0x000006u},
                                                               {0x000007u, 0x000008u, 0x000009u}}))));
    // A smaller image gets the picture's top-left corner.
    Image* small = image_create(2, 2);
    EXPECT_EQ(bmp_load_into(path.c_str(), small), BMP_OK);
    EXPECT_EQ(take(small).pixels, (Pixels{0xFF000007u, 0xFF000008u, 0xFF000004u, 0xFF000005u}));
    // A larger one keeps MASK_COLOR beyond it: row 0 is the picture's top.
    Image* large = image_create(4, 4);
    EXPECT_EQ(bmp_load_into(path.c_str(), large), BMP_OK);
    const Loaded l = take(large);
    EXPECT_EQ(l.at(0, 0), 0xFF000007u);
    EXPECT_EQ(l.at(2, 2), 0xFF000003u);
    EXPECT_EQ(l.at(3, 0), M);
    EXPECT_EQ(l.at(0, 3), M);

    EXPECT_EQ(bmp_load_into(path.c_str(), nullptr), BMP_NO_IMAGE);
    Image* image = image_create(3, 3);
    EXPECT_EQ(bmp_load_into(temp_path("missing.bmp").c_str(), image), BMP_CANNOT_OPEN);
    std::vector<std::uint8_t> bytes = bmp_encode(file24(3, 3, {{1, 2, 3}}));
    bytes[15] = 1;  // info-header size 296
    ASSERT_TRUE(bmp_write_file(path, bytes));
    EXPECT_EQ(bmp_load_into(path.c_str(), image), BMP_NOT_BMP);
    bytes = bmp_encode(file24(3, 3, {{1, 2, 3}}));
    ASSERT_TRUE(bmp_write_file(path, bytes));
    EXPECT_EQ(bmp_load_into(path.c_str(), image), BMP_TRUNCATED);
    image_destroy(image);
    std::filesystem::remove(path);
}

// Files written by ImageMagick 6.9 (tests/fixtures/bmp/README.md says how).
TEST_F(Bitmap, FilesFromOtherEncoders) {
    // The 6 x 3 picture of the 24-, 32- and 8-bit files, top row first.
    const Pixels picture = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFC86432u,
                            0xFF123456u, 0xFF808080u, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF102030u, 0xFFFF0080u,
                            0xFFC00000u, 0xFF00C000u, 0xFF0000C0u, 0xFF7F7F7Fu, 0xFF402010u, 0xFF5AB4F0u};
    // Alpha of the 32-bit file, top row first.
    const std::vector<Color> alpha = {255, 255, 255, 255, 255, 255, 128, 128, 128, 128, 128, 128, 0, 64, 200, 255, 1, 32};
    Pixels with_alpha;
    for (std::size_t i = 0; i < picture.size(); ++i) with_alpha.push_back((picture[i] & 0xFFFFFFu) | (alpha[i] << 24));
    struct Case {
        const char* file;
        std::int32_t width, height;
        Pixels expected;
    };
    const std::vector<Case> cases = {
        {"im_24.bmp", 6, 3, picture},
        {"im_8bit.bmp", 6, 3, picture},
        {"im_rle8.bmp", 6, 3, picture},
        {"im_v5_32.bmp", 6, 3, with_alpha},
        // 5-6-5 bit fields, each channel scaled v * 255 / max, rounded.
        {"im_v5_565.bmp", 6, 3,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFC56131u,
          0xFF103152u, 0xFF7B7D7Bu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF081C29u, 0xFFFF007Bu,
          0xFFBD0000u, 0xFF00BE00u, 0xFF0000BDu, 0xFF7B7D7Bu, 0xFF3A1C08u, 0xFF52B2EFu}},
        {"im_4bit.bmp", 5, 3,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u,
          0xFFC86432u, 0xFF123456u, 0xFF808080u, 0xFFFFFF00u, 0xFF00FFFFu,
          0xFF102030u, 0xFFFF0080u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}},
        {"im_1bit.bmp", 7, 2,
         {0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u,
          0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(VRELL_SOURCE_DIR) + "/tests/fixtures/bmp/" + c.file;
        const Loaded loaded = take(load_bitmap(path.c_str()));
        ASSERT_TRUE(loaded.image);
        EXPECT_EQ(loaded.width, c.width);
        EXPECT_EQ(loaded.height, c.height);
        EXPECT_EQ(loaded.pixels, c.expected);
    }
}

TEST_F(Bitmap, TheDemoSprite) {
    const Loaded sprite = take(load_bitmap((std::string(VRELL_SOURCE_DIR) + "/intensity.bmp").c_str()));
    ASSERT_TRUE(sprite.image);
    EXPECT_EQ(sprite.width, 128);
    EXPECT_EQ(sprite.height, 128);
    EXPECT_EQ(sprite.at(0, 0), MASK_COLOR);      // transparent around the orb
    EXPECT_EQ(sprite.at(127, 127), MASK_COLOR);
    const Color centre = sprite.at(64, 64);       // an opaque, bright orb
    EXPECT_EQ(color_alpha(centre), 0xFFu);
    EXPECT_GT(color_red(centre) + color_green(centre), 400u);
}

namespace {
// Bytes this process has read through read calls so far.
std::int64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// A 1 x 1 RLE8 file: a two-entry palette, the codes given, then `tail` bytes
// of `fill` (zeros are written as a hole, so a file of hundreds of MB costs
// no disk).
std::string rle_file_with_tail(const std::string& name, std::vector<std::uint8_t> codes, std::int64_t tail,
                               const std::vector<std::uint8_t>& fill) {
    BmpFile f = palette_file(8, 1, 1, {0x102030u, 0x405060u}, std::move(codes));
    f.compression = 1;
    const std::string path = temp_path(name);
    EXPECT_TRUE(bmp_write_file(path, bmp_encode(f)));
    if (fill.empty()) {
        std::filesystem::resize_file(path, std::filesystem::file_size(path) + static_cast<std::uintmax_t>(tail));
    } else {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        std::vector<std::uint8_t> block;
        while (block.size() < (1u << 16)) block.insert(block.end(), fill.begin(), fill.end());
        for (std::int64_t left = tail; left > 0; left -= static_cast<std::int64_t>(block.size()))
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()))));
    }
    return path;
}
}  // namespace

// The run-length decoder stops at the end of the last row and reads no more
// than the picture's size allows, however long the file is.
TEST_F(Bitmap, RunLengthWorkIsBoundedByThePicture) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;  // before the tail
        std::int64_t tail;
        std::vector<std::uint8_t> fill;   // empty: zeros
        BmpStatus status;
        Color pixel;
    };
    constexpr std::int64_t MB = 1 << 20;
    const std::vector<Case> cases = {
        // A run, then end-of-line codes for ever: the first one ends the picture.
        {"zeros after the last row", {1, 1}, 512 * MB, {}, BMP_OK, 0xFF405060u},
        {"zeros from the start", {}, 512 * MB, {}, BMP_OK, M},
        // Codes that move nothing: they run into the bound.
        {"empty deltas", {1, 1}, 8 * MB, {0, 2, 0, 0}, BMP_BAD_DATA, 0xFF405060u},
        {"runs past the row end", {1, 0}, 8 * MB, {255, 1}, BMP_BAD_DATA, 0xFF102030u},
        {"absolute runs past the row end", {1, 1}, 8 * MB, {0, 3, 1, 1, 1, 0}, BMP_BAD_DATA, 0xFF405060u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = rle_file_with_tail("rle-tail.bmp", c.codes, c.tail, c.fill);
        Image* image = image_create(1, 1);
        const std::int64_t before = bytes_read_so_far();
        ASSERT_GE(before, 0) << "no read count in /proc/self/io";
        EXPECT_EQ(bmp_load_into(path.c_str(), image), c.status);
        const std::int64_t read = bytes_read_so_far() - before;
        EXPECT_LT(read, 256 * 1024) << "bytes read of a file of " << c.tail << " more";
        EXPECT_EQ(image_pixel(image, 0, 0), c.pixel);
        image_destroy(image);
        // load_bitmap reads the same way.
        const std::int64_t before_load = bytes_read_so_far();
        const Loaded loaded = take(load_bitmap(path.c_str()));
        EXPECT_LT(bytes_read_so_far() - before_load, 256 * 1024);
        EXPECT_EQ(loaded.pixels, Pixels{c.pixel});
        std::filesystem::remove(path);
    }
}

// Only regular files are read: anything else gives no image at once, without
// waiting for a writer or reading a stream that never ends.
TEST_F(Bitmap, OnlyRegularFilesAreRead) {
    const std::string dir = temp_path("special");
    std::filesystem::create_directories(dir);
    const std::string fifo = dir + "/pipe.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A listening Unix socket, which open refuses outright.
    const std::string socket_path = dir + "/socket.bmp";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0) << std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(listener, 1), 0);
    for (const std::string& path : {fifo, socket_path, dir, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // Run where a blocked open can be released: should the loader wait
        // for a writer, one is opened after a while and the test fails.
        auto loading = std::async(std::launch::async, [&] {
            LoadBitmapReport report{};
            Image* image = load_bitmap_report(path.c_str(), &report);
            Image* target = image_create(2, 2);
            const BmpStatus status = bmp_load_into(path.c_str(), target);
            image_destroy(target);
            return std::make_tuple(image, report.status, status);
        });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the loader blocked";
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            loading.wait();
            if (writer >= 0) ::close(writer);
        }
        const auto [image, report_status, status] = loading.get();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(report_status, LOAD_BITMAP_NOT_A_FILE);
        EXPECT_EQ(status, BMP_NOT_A_FILE);
    }
    ::close(listener);
    std::filesystem::remove_all(dir);
}

// Why load_bitmap gave no image, and the size it read.
TEST_F(Bitmap, ReportSaysWhyThereIsNoImage) {
    const std::string dir = temp_path("report");
    std::filesystem::create_directories(dir);
    const auto write = [&](const std::string& name, std::int32_t width, std::int32_t height) {
        BmpFile f = file24(1, 1, {{0x123456u}});
        f.width = width;
        f.height = height;
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(bmp_write_file(path, bmp_encode(f)));
        return path;
    };
    struct Case {
        std::string path;
        LoadBitmapStatus status;
        std::int32_t width, height;
    };
    const std::vector<Case> cases = {
        {write("ok.bmp", 1, 1), LOAD_BITMAP_OK, 1, 1},
        {dir + "/missing.bmp", LOAD_BITMAP_MISSING, 0, 0},
        {dir + "/ok.bmp/below-a-file.bmp", LOAD_BITMAP_MISSING, 0, 0},
        {dir, LOAD_BITMAP_NOT_A_FILE, 0, 0},
        {write("top-down.bmp", 1, -1), LOAD_BITMAP_SIZE_REFUSED, 1, -1},
        {write("zero.bmp", 0, 5), LOAD_BITMAP_SIZE_REFUSED, 0, 5},
        {write("wide.bmp", LOAD_BITMAP_MAX_SIDE + 1, 1), LOAD_BITMAP_SIZE_REFUSED, LOAD_BITMAP_MAX_SIDE + 1, 1},
        {write("many.bmp", LOAD_BITMAP_MAX_SIDE, LOAD_BITMAP_MAX_SIDE), LOAD_BITMAP_SIZE_REFUSED,
         LOAD_BITMAP_MAX_SIDE, LOAD_BITMAP_MAX_SIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LoadBitmapReport report{};
        Image* image = load_bitmap_report(c.path.c_str(), &report);
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(image != nullptr, c.status == LOAD_BITMAP_OK);
        EXPECT_EQ(report.width, c.width);
        EXPECT_EQ(report.height, c.height);
        image_destroy(image);
    }
    LoadBitmapReport report{};
    EXPECT_EQ(load_bitmap_report(nullptr, &report), nullptr);
    EXPECT_EQ(report.status, LOAD_BITMAP_MISSING);

    // Permissions do not stop root, so the unreadable case needs another user.
    const std::string locked = write("locked.bmp", 1, 1);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (::geteuid() != 0) {
        EXPECT_EQ(load_bitmap_report(locked.c_str(), &report), nullptr);
        EXPECT_EQ(report.status, LOAD_BITMAP_UNREADABLE);
        EXPECT_EQ(report.error, EACCES);
    }
    std::filesystem::remove_all(dir);
}

// The decoder writes only into images whose header describes 32-bit rows of
// its width, the test every 32-bit writer makes.
TEST_F(Bitmap, DecoderRefusesHeadersThatDoNotHold32BitRows) {
    const std::string path = temp_path("header.bmp");
    ASSERT_TRUE(bmp_write_file(path, bmp_encode(file24(4, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}))));
    struct Case {
        const char* name;
        void (*change)(Image*);
    };
    const Case cases[] = {
        {"1 byte per pixel", [](Image* i) { i->bpp = 1; }},
        {"2 bytes per pixel", [](Image* i) { i->bpp = 2; }},
        {"pitch below 4 x width", [](Image* i) { i->pitch = 4 * i->width - 4; }},
        {"negative pitch", [](Image* i) { i->pitch = -16; }},
        {"width 0", [](Image* i) { i->width = 0; }},
        {"negative height", [](Image* i) { i->height = -1; }},
        {"older layout", [](Image* i) { std::memcpy(i, "\x24\x03\x32\x00", 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* image = image_create(4, 2);
        const std::size_t block = IMAGE_HEADER_SIZE + 2 * static_cast<std::size_t>(image->pitch);
        c.change(image);
        const std::vector<std::uint8_t> before(reinterpret_cast<std::uint8_t*>(image),
                                               reinterpret_cast<std::uint8_t*>(image) + block);
        EXPECT_EQ(bmp_load_into(path.c_str(), image), BMP_NO_IMAGE);
        EXPECT_EQ(std::memcmp(before.data(), image, block), 0) << "the block changed";
        image_destroy(image);
    }
    std::filesystem::remove(path);
}

// Rows wider than the read batch take the row-at-a-time path: same pixels,
// same truncation rule. (Wider than load_bitmap allows, so decoded into an
// image made here.)
// load_bitmap decodes into memory it does not fill first: every slot, row
// padding included, must still end as decoding into a MASK_COLOR image
// leaves it, whatever the memory held (here a block of 0x5A bytes, freed just
// before, that the allocator hands out again).
TEST_F(Bitmap, EverySlotIsSetWhateverTheMemoryHeld) {
    const std::vector<std::uint32_t> two = {0x102030u, 0x405060u};
    std::vector<std::vector<Color>> rows10;
    for (Color r = 0; r < 10; ++r) rows10.push_back(std::vector<Color>(10, 0x010101u * (r + 1)));
    const std::vector<std::uint8_t> ten = bmp_encode(file24(10, 10, rows10));
    BmpFile rle8 = palette_file(8, 4, 3, two, {3, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 2, 0, 1, 1, 0, 0, 1});
    rle8.compression = 1;
    BmpFile fields = file24(3, 2, {});
    fields.bit_count = 16;
    fields.compression = 3;
    fields.masks = {0xF800u, 0x07E0u, 0x001Fu};
    fields.data = bmp_rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    BmpFile other_header = file24(2, 2, {{1, 2}, {3, 4}});
    other_header.info_size = 64;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"24-bit rows with padding slots", bmp_encode(file24(5, 3, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}))},
        {"8-bit indices past the palette", bmp_encode(palette_file(8, 6, 2, two, bmp_rows({{0, 1, 2, 3, 4, 5}, {5, 1, 0, 9, 1, 1}})))},
        {"4-bit", bmp_encode(palette_file(4, 3, 2, two, bmp_rows({{0x01, 0x20}, {0x10, 0x10}})))},
        {"1-bit", bmp_encode(palette_file(1, 3, 2, two, bmp_rows({{0xA0}, {0x40}})))},
        {"run-length codes that skip pixels", bmp_encode(rle8)},
        {"16-bit bit fields", bmp_encode(fields)},
        {"cut after four rows", {ten.begin(), ten.begin() + 54 + 4 * 32}},
        {"cut inside the header", {ten.begin(), ten.begin() + 30}},
        {"an info header of another size", bmp_encode(other_header)},
        {"not a BMP", [&] {
             std::vector<std::uint8_t> b = ten;
             b[1] = 'X';
             return b;
         }()},
    };
    const std::string path = temp_path("unfilled.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bmp_write_file(path, c.bytes));
        const LoadBitmapReport size = [&] {
            LoadBitmapReport r{};
            image_destroy(load_bitmap_report(path.c_str(), &r));
            return r;
        }();
        ASSERT_EQ(size.status, LOAD_BITMAP_OK);
        Image* expected = image_create(size.width, size.height);
        bmp_load_into(path.c_str(), expected);
        const std::size_t bytes = 32 + static_cast<std::size_t>(expected->height) * static_cast<std::size_t>(expected->pitch);
        void* junk = std::malloc(bytes);
        std::memset(junk, 0x5A, bytes);
        std::free(junk);
        Image* loaded = load_bitmap(path.c_str());
        ASSERT_NE(loaded, nullptr);
        const std::size_t slots = (bytes - 32) / 4;
        const std::vector<Color> want(image_pixels(expected), image_pixels(expected) + slots);
        const std::vector<Color> got(image_pixels(loaded), image_pixels(loaded) + slots);
        EXPECT_EQ(got, want);
        image_destroy(loaded);
        image_destroy(expected);
    }
    std::filesystem::remove(path);
}

TEST_F(Bitmap, RowsWiderThanTheReadBatch) {
    constexpr std::int32_t WIDTH = 70000;  // 280,000 bytes a 32-bit row
    std::vector<std::uint32_t> words(2 * WIDTH);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint32_t>(i * 2654435761u);
    BmpFile f;
    f.width = WIDTH;
    f.height = 2;
    f.bit_count = 32;
    f.data = words32(words);
    const std::vector<std::uint8_t> bytes = bmp_encode(f);
    const std::string path = temp_path("wide.bmp");
    const auto decode = [&](std::size_t size, BmpStatus status) {
        EXPECT_TRUE(bmp_write_file(path, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)}));
        Image* image = image_create(WIDTH, 2);
        EXPECT_EQ(bmp_load_into(path.c_str(), image), status);
        return take(image);
    };
    const Loaded whole = decode(bytes.size(), BMP_OK);
    EXPECT_EQ(whole.at(0, 1), words[0]);
    EXPECT_EQ(whole.at(WIDTH - 1, 1), words[WIDTH - 1]);
    EXPECT_EQ(whole.at(0, 0), words[WIDTH]);
    EXPECT_EQ(whole.at(WIDTH - 1, 0), words[2 * WIDTH - 1]);
    // Cut one byte short of the second row: only the bottom row is there.
    const Loaded cut = decode(bytes.size() - 1, BMP_TRUNCATED);
    EXPECT_EQ(cut.at(WIDTH - 1, 1), words[WIDTH - 1]);
    EXPECT_EQ(cut.at(0, 0), M);
    std::filesystem::remove(path);
}
