// Boxes, lines and circles: their exact pixel sets, clipping, blending, the
// lock they take on the screen, and arguments far out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "headless_screen.h"
#include <vrell/runtime/headless.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {
using Pixels = std::set<std::pair<int, int>>;
// The top byte is alpha, so BACK is opaque black and INK opaque white. Opaque colours are written
// as they are, so a pixel drawn in INK always differs from BACK.
constexpr Color BACK = 0xFF000000u;
constexpr Color INK = 0xFFFFFFFFu;
constexpr Color PAD = 0xDEADBEEFu;  // row padding, which nothing may write
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Finite itself, but a difference such as BIG - (-BIG) overflows a float to infinity.
constexpr float BIG = std::numeric_limits<float>::max();

using Draw = std::function<void(Image*, float dx, float dy)>;

// An image whose pixels are BACK and whose row padding is PAD.
Image* blank(std::int32_t width, std::int32_t height) {
    // The caller owns the image and has to call image_destroy. The inner loop runs over the whole
    // pitch: a width of 13 with a pitch of 64 bytes gives 16 slots, of which the last three are
    // padding.
    Image* image = image_create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image->pitch / 4; ++x) image_pixel(image, x, y) = x < width ? BACK : PAD;
    return image;
}

// The pixels a drawing call changed, offset by (ox, oy) and restricted to
// [0, w) x [0, h) of that offset; expects the padding untouched.
Pixels touched(const Image* image, int ox = 0, int oy = 0, int w = INT32_MAX, int h = INT32_MAX) {
    // A pixel counts as touched when its colour is no longer BACK, so a shape drawn in BACK itself
    // would go unnoticed.
    Pixels set;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->pitch / 4; ++x) {
            // The cast is needed because image_pixel takes a non-const image; the pixel is only
            // read.
            const Color c = image_pixel(const_cast<Image*>(image), x, y);
            // Padding is checked for every row, whatever window was asked for, and never enters
            // the set.
            if (x >= image->width) {
                EXPECT_EQ(c, PAD) << "padding written at " << x << "," << y;
            } else if (c != BACK && x - ox >= 0 && y - oy >= 0 && x - ox < w && y - oy < h) {
                // Stored relative to the offset: with (100, 100), the pixel (103, 105) becomes (3,
                // 5) and can be compared with one from a small image.
                set.insert({x - ox, y - oy});
            }
        }
    return set;
}

// Runs one drawing call on a fresh image and frees it, so the results of two calls never mix. The
// offset is (0, 0); only the clipping test passes another.
Pixels draw_on(std::int32_t width, std::int32_t height, const Draw& draw) {
    Image* image = blank(width, height);
    draw(image, 0, 0);
    Pixels set = touched(image);
    image_destroy(image);
    return set;
}

// Every pixel (x, y) of [x0, x1] x [y0, y1] for which keep(x, y) holds.
Pixels region(int x0, int y0, int x1, int y1, const std::function<bool(int, int)>& keep) {
    // Both ends are included, as with the corners of a box, so region(1, 1, 3, 2, ...) covers at
    // most 3 x 2 pixels.
    Pixels set;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (keep(x, y)) set.insert({x, y});
    return set;
}

// Opens a screen around each test. Tests that draw only on images need it too, since blending on
// images depends on the kind of screen that is open.
struct PrimitiveTest : ::testing::Test {
    HeadlessScreen screen;
};
}  // namespace

TEST_F(PrimitiveTest, BoxesIncludeBothCornersAndRoundTiesToEven) {
    // The last argument of draw_box selects the filled form with 1 and the outline with 0.
    auto filled = [](float x1, float y1, float x2, float y2) {
        return draw_on(13, 9, [=](Image* t, float, float) { draw_box(t, x1, y1, x2, y2, INK, 1); });
    };
    auto outline = [](float x1, float y1, float x2, float y2) {
        return draw_on(13, 9, [=](Image* t, float, float) { draw_box(t, x1, y1, x2, y2, INK, 0); });
    };
    const auto all = [](int, int) { return true; };
    EXPECT_EQ(filled(1, 1, 3, 2), region(1, 1, 3, 2, all));
    EXPECT_EQ(filled(3, 2, 1, 1), region(1, 1, 3, 2, all));
    // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.4 -> 3
    EXPECT_EQ(filled(0.5f, 1.5f, 2.5f, 3.4f), region(0, 2, 2, 3, all));
    EXPECT_EQ(filled(4, 4, 4, 4), (Pixels{{4, 4}}));
    // A 4 x 3 outline: the two inner pixels (2, 2) and (3, 2) stay empty, which leaves ten.
    EXPECT_EQ(outline(1, 1, 4, 3), region(1, 1, 4, 3, [](int x, int y) { return x == 1 || x == 4 || y == 1 || y == 3; }));
    // With a width or height of one pixel there is no interior, so the outline is the whole box.
    EXPECT_EQ(outline(2, 1, 2, 4), region(2, 1, 2, 4, all));
    EXPECT_EQ(outline(1, 5, 6, 5), region(1, 5, 6, 5, all));
}

TEST_F(PrimitiveTest, LinesStepAlongTheMajorAxisWithTheMinorOneRoundedTiesToEven) {
    auto line = [](float x1, float y1, float x2, float y2) {
        return draw_on(13, 9, [=](Image* t, float, float) { draw_line(t, x1, y1, x2, y2, INK); });
    };
    // y = x / 2: 0.5 rounds to 0 and 1.5 to 2
    const Pixels shallow{{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}};
    EXPECT_EQ(line(0, 0, 4, 2), shallow);
    EXPECT_EQ(line(4, 2, 0, 0), shallow) << "the same pixels in either direction";
    // A steep line steps along y: x = 1 + y / 3 gives 1, 1.33, 1.67 and 2, which round to 1, 1, 2
    // and 2.
    EXPECT_EQ(line(1, 0, 2, 3), (Pixels{{1, 0}, {1, 1}, {2, 2}, {2, 3}}));
    EXPECT_EQ(line(0, 8, 3, 5), (Pixels{{0, 8}, {1, 7}, {2, 6}, {3, 5}}));
    EXPECT_EQ(line(6, 3, 6, 3), (Pixels{{6, 3}}));
    // The end points are rounded first: 2.5 goes to 2, 5.5 to 6 and 1.5 to 2, so the line covers
    // columns 2 to 6 of row 2.
    EXPECT_EQ(line(2.5f, 1.5f, 5.5f, 1.5f), region(2, 2, 6, 2, [](int, int) { return true; }));
}

TEST_F(PrimitiveTest, CirclesAreThePixelsWithinTheRadiusAndTheirClosedRing) {
    for (const int r : {0, 1, 2, 3, 5, 7}) {
        // Exact integer arithmetic around the centre (20, 20). For r = 2 the offset (1, 1) gives 2
        // <= 4 and is inside, while (2, 1) gives 5 and is outside.
        const auto inside = [r](int x, int y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) <= r * r; };
        // The largest radius, 7, reaches from 13 to 27, so nothing is clipped by the 41 x 41
        // image.
        const Pixels disc = region(0, 0, 40, 40, inside);
        // The ring: disc pixels with a left, right, upper or lower neighbour outside.
        const Pixels ring = region(0, 0, 40, 40, [&](int x, int y) {
            // Diagonal neighbours do not count. With r = 0 the single pixel has all its neighbours
            // outside, so disc and ring are the same.
            return inside(x, y) && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1));
        });
        const float radius = static_cast<float>(r);
        EXPECT_EQ(draw_on(41, 41, [=](Image* t, float, float) { draw_circle(t, 20, 20, radius, INK, 1); }), disc)
            << "radius " << r;
        EXPECT_EQ(draw_on(41, 41, [=](Image* t, float, float) { draw_circle(t, 20, 20, radius, INK, 0); }), ring)
            << "radius " << r;
    }
    // Written out by hand as a check on the ring formula: of the 13 disc pixels, the centre and
    // its four direct neighbours drop out, leaving 8.
    const Pixels ring2{{18, 20}, {22, 20}, {20, 18}, {20, 22}, {19, 19}, {21, 19}, {19, 21}, {21, 21}};
    EXPECT_EQ(draw_on(41, 41, [](Image* t, float, float) { draw_circle(t, 20, 20, 2, INK, 0); }), ring2);
    // Centre 20.5 -> 20 and radius 2.5 -> 2, both ties to even.
    EXPECT_EQ(draw_on(41, 41, [](Image* t, float, float) { draw_circle(t, 20.5f, 19.5f, 2.5f, INK, 0); }), ring2);
    // A negative radius draws nothing, whereas radius 0 draws one pixel.
    EXPECT_TRUE(draw_on(41, 41, [](Image* t, float, float) { draw_circle(t, 20, 20, -1, INK, 1); }).empty());
}

// Each shape drawn across the edges of a 13 x 9 image (pitch 64: three
// padding slots a row) must touch exactly the pixels that the same shape,
// moved by (100, 100), touches in the matching window of a large image.
TEST_F(PrimitiveTest, ClippingAtEveryEdgeKeepsThePixelSetAndSparesThePadding) {
    // Each shape adds the offset to its coordinates. Unmoved, they cross the edges of the small
    // image or touch them from inside.
    const std::vector<std::pair<const char*, Draw>> shapes = {
        {"box left", [](Image* t, float d, float e) { draw_box(t, -4 + d, 2 + e, 3 + d, 5 + e, INK, 0); }},
        {"box right", [](Image* t, float d, float e) { draw_box(t, 10 + d, 1 + e, 20 + d, 6 + e, INK, 0); }},
        {"box top", [](Image* t, float d, float e) { draw_box(t, 2 + d, -5 + e, 7 + d, 3 + e, INK, 0); }},
        {"box bottom", [](Image* t, float d, float e) { draw_box(t, 2 + d, 6 + e, 7 + d, 30 + e, INK, 0); }},
        {"box around", [](Image* t, float d, float e) { draw_box(t, -3 + d, -3 + e, 15 + d, 11 + e, INK, 1); }},
        {"line across", [](Image* t, float d, float e) { draw_line(t, -50 + d, -7 + e, 60 + d, 20 + e, INK); }},
        {"line steep", [](Image* t, float d, float e) { draw_line(t, 3 + d, -40 + e, 9 + d, 30 + e, INK); }},
        {"line back", [](Image* t, float d, float e) { draw_line(t, 40 + d, 2 + e, -33 + d, 7 + e, INK); }},
        {"line up", [](Image* t, float d, float e) { draw_line(t, 14 + d, 12 + e, -5 + d, -1 + e, INK); }},
        {"disc corner", [](Image* t, float d, float e) { draw_circle(t, 0 + d, 0 + e, 6, INK, 1); }},
        {"disc far corner", [](Image* t, float d, float e) { draw_circle(t, 12 + d, 8 + e, 7, INK, 1); }},
        {"ring right", [](Image* t, float d, float e) { draw_circle(t, 14 + d, 4 + e, 5, INK, 0); }},
        {"ring bottom", [](Image* t, float d, float e) { draw_circle(t, 6 + d, 11 + e, 6, INK, 0); }},
        {"ring around", [](Image* t, float d, float e) { draw_circle(t, 6 + d, 4 + e, 6, INK, 0); }},
    };
    for (const auto& [name, draw] : shapes) {
        Image* small = blank(13, 9);
        // 213 x 209 is the small image with a margin of 100 on every side. The shapes reach from
        // -50 to 60 across and from -40 to 30 down, so the moved copy is not clipped.
        Image* large = blank(213, 209);
        draw(small, 0, 0);
        draw(large, 100, 100);
        const Pixels got = touched(small);
        EXPECT_EQ(got, touched(large, 100, 100, 13, 9)) << name;
        // Without this check, a shape that drew nothing on either image would pass as equal.
        EXPECT_FALSE(got.empty()) << name;
        image_destroy(small);
        image_destroy(large);
    }
}

TEST_F(PrimitiveTest, TranslucentColoursBlendWithTheFloorRuleOnAnAlphaAwareScreen) {
    // The fixed seed gives the same 200 colour pairs on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Color* pixels = screen_pixels();
    for (int i = 0; i < 200; ++i) {
        const Color d = random();
        // Clears the lowest alpha bit, so alpha is at most 254 and the opaque path is never taken.
        const Color s = random() & 0xFEFFFFFFu;  // alpha below 255
        pixels[0] = d;
        draw_box(nullptr, 0, 0, 0, 0, s, 1);
        const double a = s >> 24;
        // The destination keeps its own alpha byte; only the three colour channels are mixed.
        Color expected = d & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
            // floor rounds toward minus infinity, where integer division in C++ would round toward
            // zero and give a different result for falling channels. Since a is below 256, the
            // result stays between dc and sc and fits in its byte.
            expected |= static_cast<Color>(dc + std::floor((sc - dc) * a / 256.0)) << shift;
        }
        ASSERT_EQ(pixels[0], expected) << std::hex << "d " << d << " s " << s;
    }
    // Worked case: red 192 toward 16 at alpha 65 falls by floor(-44.69) = 45.
    pixels[5] = 0x80C01040u;
    // The other channels rise: green 16 toward 32 by floor(4.06) = 4 to 0x14, blue 64 toward 128
    // by floor(16.25) = 16 to 0x50. The alpha 0x80 of the destination stays.
    draw_line(nullptr, 5, 0, 5, 0, 0x41102080u);
    EXPECT_EQ(pixels[5], 0x80931450u);
    // Opaque colours are written as they are.
    draw_circle(nullptr, 9, 0, 0, 0xFF123456u, 1);
    EXPECT_EQ(pixels[9], 0xFF123456u);
    // Images are blended too while such a screen is open.
    Image* image = blank(4, 4);
    draw_box(image, 0, 0, 3, 3, 0x80FFFFFFu, 1);
    // White at alpha 128 over black gives floor(255 * 128 / 256) = 127, or 0x7F, in each channel.
    EXPECT_EQ(image_pixel(image, 2, 2), 0xFF7F7F7Fu);
    image_destroy(image);
}

TEST_F(PrimitiveTest, EveryPixelIsBlendedOnceEvenWhereAShapeFoldsOntoItself) {
    // Here edges coincide or meet: the left and right sides of a box one pixel wide are the same
    // column, and each pixel of the 2 x 2 box is a corner of two sides.
    const std::vector<std::pair<const char*, Draw>> shapes = {
        {"box 1 wide", [](Image* t, float, float) { draw_box(t, 2, 1, 2, 6, 0x80FFFFFFu, 0); }},
        {"box 1 tall", [](Image* t, float, float) { draw_box(t, 1, 3, 9, 3, 0x80FFFFFFu, 0); }},
        {"box 2 x 2", [](Image* t, float, float) { draw_box(t, 4, 4, 5, 5, 0x80FFFFFFu, 0); }},
        {"ring 0", [](Image* t, float, float) { draw_circle(t, 6, 4, 0, 0x80FFFFFFu, 0); }},
        {"ring 1", [](Image* t, float, float) { draw_circle(t, 6, 4, 1, 0x80FFFFFFu, 0); }},
        {"ring 4", [](Image* t, float, float) { draw_circle(t, 6, 4, 4, 0x80FFFFFFu, 0); }},
        {"disc 4", [](Image* t, float, float) { draw_circle(t, 6, 4, 4, 0x80FFFFFFu, 1); }},
        {"line", [](Image* t, float, float) { draw_line(t, 0, 8, 12, 0, 0x80FFFFFFu); }},
    };
    for (const auto& [name, draw] : shapes) {
        Image* image = blank(13, 9);
        draw(image, 0, 0);
        const Pixels set = touched(image);
        EXPECT_FALSE(set.empty()) << name;
        // A second blend would show: 127 + floor(128 * 128 / 256) = 191, so the pixel would read
        // 0xFFBFBFBF.
        for (const auto& [x, y] : set) EXPECT_EQ(image_pixel(image, x, y), 0xFF7F7F7Fu) << name << " " << x << "," << y;
        image_destroy(image);
    }
}

TEST(PrimitivePlain, WithoutAlphaAwarenessTheColourWordIsWrittenUnchanged) {
    // The last argument, 0, opens the screen without alpha awareness. The test does not use the
    // fixture, which would already have opened a screen of its own.
    HeadlessScreen screen(64, 48, 0);
    draw_box(nullptr, 0, 0, 63, 47, 0x40FFFFFFu, 1);
    draw_line(nullptr, 0, 1, 63, 1, 0x00112233u);
    EXPECT_EQ(screen_pixels()[64 * 10 + 10], 0x40FFFFFFu);
    // Row 1 was covered by the box and then by the line. The line's alpha is 0, yet its colour
    // word replaces the one below it.
    EXPECT_EQ(screen_pixels()[64 + 10], 0x00112233u);
}

TEST_F(PrimitiveTest, OnTheScreenTheyTakeTheLockUnlessTheCallerHoldsIt) {
    const std::vector<std::function<void()>> calls = {
        [] { draw_box(nullptr, 1, 1, 5, 5, INK, 0); },
        [] { draw_line(nullptr, 0, 0, 799, 599, INK); },
        [] { draw_circle(nullptr, 400, 300, 20, INK, 1); },
    };
    for (const auto& call : calls) {
        const std::int64_t before = headless_present_count();
        call();
        // Called without the lock, each shape takes it, draws and releases it, and the release
        // presents the screen once.
        EXPECT_EQ(headless_present_count(), before + 1);
        EXPECT_FALSE(screen_locked());
        screen_lock();
        call();
        call();
        // Two shapes under the caller's lock present nothing and leave the lock held. Only the
        // caller's own unlock presents, which makes two in all since the count was taken.
        EXPECT_EQ(headless_present_count(), before + 1) << "nothing shown while the caller holds the lock";
        EXPECT_TRUE(screen_locked());
        screen_unlock(-1, -1);
        EXPECT_EQ(headless_present_count(), before + 2);
    }
    Image* image = blank(8, 8);
    const std::int64_t before = headless_present_count();
    draw_box(image, 0, 0, 7, 7, INK, 1);
    EXPECT_EQ(headless_present_count(), before) << "drawing on an image presents nothing";
    image_destroy(image);
}

TEST_F(PrimitiveTest, ExtremeArgumentsAreClippedOrRejected) {
    const Pixels everything = region(0, 0, 12, 8, [](int, int) { return true; });
    const Pixels nothing;
    struct Case {
        const char* name;
        std::function<void(Image*)> draw;
        Pixels expected;
    };
    // A box clips infinite coordinates, but a line with an infinite end is rejected, as is a
    // circle with an infinite centre. Huge finite values are clipped as usual: an outline with all
    // its sides outside the image leaves nothing, and the diagonal still passes through x == y
    // although its length overflows a float.
    const std::vector<Case> cases = {
        {"box infinite", [](Image* t) { draw_box(t, -INF, -INF, INF, INF, INK, 1); }, everything},
        {"box huge", [](Image* t) { draw_box(t, BIG, BIG, -BIG, -BIG, INK, 1); }, everything},
        {"box outline huge", [](Image* t) { draw_box(t, -BIG, -BIG, BIG, BIG, INK, 0); }, nothing},
        {"box outline half", [](Image* t) { draw_box(t, 4, -INF, INF, INF, INK, 0); }, region(4, 0, 4, 8, [](int, int) { return true; })},
        {"box NaN", [](Image* t) { draw_box(t, NaN, 0, 5, 5, INK, 1); }, nothing},
        {"line NaN", [](Image* t) { draw_line(t, 0, 0, NaN, 5, INK); }, nothing},
        {"line infinite", [](Image* t) { draw_line(t, 0, 0, INF, 5, INK); }, nothing},
        {"line huge row", [](Image* t) { draw_line(t, -1e30f, 4, 1e30f, 4, INK); }, region(0, 4, 12, 4, [](int, int) { return true; })},
        {"line huge diagonal", [](Image* t) { draw_line(t, -BIG, -BIG, BIG, BIG, INK); },
         region(0, 0, 12, 8, [](int x, int y) { return x == y; })},
        {"line far away", [](Image* t) { draw_line(t, 1e20f, -1e20f, 2e20f, 1e20f, INK); }, nothing},
        {"disc huge", [](Image* t) { draw_circle(t, 6, 4, 1e30f, INK, 1); }, everything},
        {"disc infinite", [](Image* t) { draw_circle(t, 6, 4, INF, INK, 1); }, everything},
        {"ring huge", [](Image* t) { draw_circle(t, 6, 4, BIG, INK, 0); }, nothing},
        {"disc far, covering", [](Image* t) { draw_circle(t, 1e20f, -1e20f, 1e21f, INK, 1); }, everything},
        {"disc far, short", [](Image* t) { draw_circle(t, -1e20f, 0, 1e10f, INK, 1); }, nothing},
        {"disc infinite centre", [](Image* t) { draw_circle(t, INF, 0, INF, INK, 1); }, nothing},
        {"disc NaN radius", [](Image* t) { draw_circle(t, 6, 4, NaN, INK, 1); }, nothing},
    };
    // A target whose rows are too short for 32-bit pixels is left alone.
    std::vector<unsigned char> narrow(4 + 8 * 2, 0xAB);
    // The header is two 16-bit words: the width 8 above three low bits holding 1, then the row
    // count 2. The 16 bytes after it leave 8 a row, where eight 32-bit pixels would need 32.
    const std::uint16_t word0 = (8 << 3) | 1, rows = 2;
    // memcpy stores the words in the machine's own byte order without treating the byte buffer as
    // an array of 16-bit integers.
    std::memcpy(narrow.data(), &word0, 2);
    std::memcpy(narrow.data() + 2, &rows, 2);
    draw_box(reinterpret_cast<Image*>(narrow.data()), 0, 0, 7, 1, INK, 1);
    // Counting starts after the 4 header bytes; all 16 pixel bytes must still hold the fill value.
    EXPECT_EQ(std::count(narrow.begin() + 4, narrow.end(), 0xAB), 16);
    // Each case gets its own 13 x 9 image from draw_on, so its padding is checked as well.
    for (const Case& c : cases) EXPECT_EQ(draw_on(13, 9, [&](Image* t, float, float) { c.draw(t); }), c.expected) << c.name;
}
