// draw_rotozoom: placement and coverage, the texels each pixel takes, the
// clipping at every border, the colour key, the blend rules, both source
// layouts, the screen as the target, and arguments that must draw nothing.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <vector>

#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include "headless_screen.h"
#include "rotozoom_images.h"
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {

constexpr Color BACKGROUND = 0xFF123456u;

// A source whose every texel names its own column and row: 0xFF00vvuu. No
// such texel has the mask colour's low 24 bits.
ImagePtr coded_source(std::int32_t w, std::int32_t h) {
    ImagePtr image = make_image(w, h, 0);
    for (std::int32_t v = 0; v < h; ++v)
        for (std::int32_t u = 0; u < w; ++u)
            image_pixel(image.get(), u, v) = 0xFF000000u | static_cast<Color>(v << 8) | static_cast<Color>(u);
    return image;
}
int texel_u(Color c) { return static_cast<int>(c & 0xFF); }
int texel_v(Color c) { return static_cast<int>((c >> 8) & 0xFF); }

// Where a drawing landed: the bounding box of the changed pixels (empty when
// none changed) and whether every pixel inside it changed.
struct Coverage {
    int row0 = -1, row1 = -1, col0 = -1, col1 = -1;
    bool solid = true;
};

Coverage coverage(const Image* target) {
    Coverage c;
    for (int y = 0; y < target->height; ++y)
        for (int x = 0; x < target->width; ++x) {
            if (image_pixel(const_cast<Image*>(target), x, y) == BACKGROUND) continue;
            if (c.row0 < 0 || y < c.row0) c.row0 = y;
            if (y > c.row1) c.row1 = y;
            if (c.col0 < 0 || x < c.col0) c.col0 = x;
            if (x > c.col1) c.col1 = x;
        }
    for (int y = c.row0; y >= 0 && y <= c.row1; ++y)
        for (int x = c.col0; x <= c.col1; ++x)
            if (image_pixel(const_cast<Image*>(target), x, y) == BACKGROUND) c.solid = false;
    return c;
}

struct GeometryCase {
    const char* name;
    int w, h;
    float scale;
    float angle;
    int x, y;
    int target_w, target_h;
    int row0, row1, col0, col1;  // covered rows and columns, inclusive; -1: nothing drawn
    std::vector<int> along;      // texel columns along the first covered row
    std::vector<int> down;       // texel rows down the first covered column
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, CoversTheRowsAndColumnsWithTheTexels) {
    const GeometryCase& k = GetParam();
    ImagePtr source = coded_source(k.w, k.h);
    ImagePtr target = make_image(k.target_w, k.target_h, BACKGROUND);
    draw_rotozoom(target.get(), k.x, k.y, source.get(), k.scale, k.scale, k.angle, 0, 255);
    const Coverage c = coverage(target.get());
    EXPECT_EQ(c.row0, k.row0);
    EXPECT_EQ(c.row1, k.row1);
    EXPECT_EQ(c.col0, k.col0);
    EXPECT_EQ(c.col1, k.col1);
    EXPECT_TRUE(c.solid);
    if (c.row0 < 0) return;
    std::vector<int> along;
    for (int x = c.col0; x <= c.col1; ++x) along.push_back(texel_u(image_pixel(target.get(), x, c.row0)));
    std::vector<int> down;
    for (int y = c.row0; y <= c.row1; ++y) down.push_back(texel_v(image_pixel(target.get(), c.col0, y)));
    EXPECT_EQ(along, k.along);
    EXPECT_EQ(down, k.down);
}

const std::vector<int> FIRST_SEVEN = {0, 0, 1, 2, 3, 4, 5, 6};
const std::vector<int> FIRST_FIVE = {0, 0, 1, 2, 3, 4};

INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(
        // Corners on columns and rows 6 and 14: the last texel row and column are not shown.
        GeometryCase{"unrotated", 8, 8, 1.0f, 0.0f, 10, 10, 40, 40, 6, 13, 6, 13, FIRST_SEVEN, FIRST_SEVEN},
        GeometryCase{"minus_zero", 8, 8, 1.0f, -0.0f, 10, 10, 40, 40, 6, 13, 6, 13, FIRST_SEVEN, FIRST_SEVEN},
        // Edge columns 7 and 15 round, half to even, to 8 and 14.
        GeometryCase{"odd_centre", 8, 8, 1.0f, 0.0f, 11, 10, 40, 40, 6, 13, 8, 13, {0, 1, 2, 3, 4, 5}, FIRST_SEVEN},
        GeometryCase{"odd_size", 7, 5, 1.0f, 0.0f, 10, 10, 40, 40, 7, 11, 6, 11, {0, 1, 2, 3, 4, 5}, {0, 0, 1, 2, 3}},
        GeometryCase{"one_texel", 1, 1, 1.0f, 0.0f, 10, 10, 40, 40, -1, -1, -1, -1, {}, {}},
        GeometryCase{"one_texel_doubled", 1, 1, 2.0f, 0.0f, 11, 11, 40, 40, 10, 11, 10, 11, {0, 0}, {0, 0}},
        GeometryCase{"one_texel_doubled_even", 1, 1, 2.0f, 0.0f, 10, 10, 40, 40, -1, -1, -1, -1, {}, {}},
        GeometryCase{"scale_zero", 8, 8, 0.0f, 0.0f, 10, 10, 40, 40, -1, -1, -1, -1, {}, {}},
        GeometryCase{"scale_negative", 8, 8, -3.0f, 0.0f, 10, 10, 40, 40, -1, -1, -1, -1, {}, {}},
        // Crossing a border starts at the texel interpolated for the first visible pixel.
        GeometryCase{"left_border", 8, 8, 1.0f, 0.0f, 2, 10, 40, 40, 6, 13, 0, 5, {1, 1, 2, 3, 4, 5}, FIRST_SEVEN},
        GeometryCase{"right_border", 8, 8, 1.0f, 0.0f, 38, 10, 40, 40, 6, 13, 34, 39, FIRST_FIVE, FIRST_SEVEN},
        GeometryCase{"top_border", 8, 8, 1.0f, 0.0f, 10, 2, 40, 40, 0, 5, 6, 13, FIRST_SEVEN, {1, 2, 3, 4, 5, 6}},
        GeometryCase{"bottom_border", 8, 8, 1.0f, 0.0f, 10, 38, 40, 40, 34, 39, 6, 13, FIRST_SEVEN, FIRST_FIVE},
        GeometryCase{"outside_left", 8, 8, 1.0f, 0.0f, -5, 10, 40, 40, -1, -1, -1, -1, {}, {}},
        GeometryCase{"outside_below", 8, 8, 1.0f, 0.0f, 10, 45, 40, 40, -1, -1, -1, -1, {}, {}},
        // A padded pitch (41 pixels in 176 bytes) with the sprite across the right border.
        GeometryCase{"padded_right_border", 8, 8, 1.0f, 0.0f, 38, 10, 41, 20, 6, 13, 34, 40, {0, 0, 1, 2, 3, 4, 5},
                     FIRST_SEVEN}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(Rotozoom, RowPaddingOfTheTargetIsNeverWritten) {
    ImagePtr source = coded_source(8, 8);
    ImagePtr target = make_image(41, 20, BACKGROUND);  // 3 padding slots per row
    for (const int x : {39, 40, 44, 60}) draw_rotozoom(target.get(), x, 10, source.get(), 3.0f, 3.0f, 0.7f, 0, 255);
    for (int y = 0; y < 20; ++y)
        for (int x = 41; x < 44; ++x) EXPECT_EQ(image_pixels(target.get())[y * 44 + x], BACKGROUND);
}

TEST(Rotozoom, PositiveAngleTurnsClockwise) {
    ImagePtr source = coded_source(8, 8);
    // Mean position of the pixels showing texel (6, 0), the top-right corner
    // (the last texel column is never reached).
    const auto corner_position = [&](float angle) {
        ImagePtr target = make_image(100, 100, BACKGROUND);
        draw_rotozoom(target.get(), 50, 50, source.get(), 4.0f, 4.0f, angle, 0, 255);
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const Color c = image_pixel(target.get(), x, y);
                if (c != BACKGROUND && texel_u(c) == 6 && texel_v(c) == 0) sx += x, sy += y, ++n;
            }
        EXPECT_GT(n, 0);
        return std::pair<double, double>{sx / n, sy / n};
    };
    const auto upright = corner_position(0.0f);
    const auto turned = corner_position(0.3f);
    EXPECT_GT(turned.first, upright.first + 2.0);
    EXPECT_GT(turned.second, upright.second + 2.0);
    // A quarter turn clockwise brings the top-left texel to the top right.
    ImagePtr target = make_image(100, 100, BACKGROUND);
    draw_rotozoom(target.get(), 50, 50, source.get(), 4.0f, 4.0f, static_cast<float>(M_PI / 2), 0, 255);
    EXPECT_EQ(image_pixel(target.get(), 63, 36), 0xFF000000u);
    EXPECT_EQ(texel_u(image_pixel(target.get(), 36, 36)), 0);
    EXPECT_GE(texel_v(image_pixel(target.get(), 36, 36)), 6);
}

TEST(Rotozoom, AngleIsReducedBeforeTurning) {
    // Whole turns of any size land on the same reduced angle as the stepwise rule.
    ImagePtr source = coded_source(16, 12);
    for (const float angle : {1.25f, 1.25f + 6.2831853f * 3, -5.0f, 100000.0f, -123456.0f, 3e8f}) {
        ImagePtr direct = make_image(60, 60, BACKGROUND);
        ImagePtr reduced = make_image(60, 60, BACKGROUND);
        draw_rotozoom(direct.get(), 30, 30, source.get(), 2.0f, 1.5f, angle, 0, 255);
        draw_rotozoom(reduced.get(), 30, 30, source.get(), 2.0f, 1.5f, rotozoom_reduce_angle(angle), 0, 255);
        EXPECT_EQ(image_slots(direct.get()), image_slots(reduced.get())) << angle;
        EXPECT_NE(coverage(direct.get()).row0, -1) << angle;
    }
}

TEST(Rotozoom, OpacityOutsideOneTo255DrawsNothing) {
    ImagePtr source = coded_source(8, 8);
    for (const int opacity : {0, 256, -1, std::numeric_limits<std::int32_t>::min()}) {
        ImagePtr target = make_image(20, 20, BACKGROUND);
        draw_rotozoom(target.get(), 10, 10, source.get(), 1.0f, 1.0f, 0.0f, 0, opacity);
        EXPECT_EQ(coverage(target.get()).row0, -1) << opacity;
    }
}

TEST(Rotozoom, ColourKeyComparesTheLow24BitsAndStillAdvances) {
    ImagePtr source = coded_source(8, 8);
    image_pixel(source.get(), 2, 2) = 0x00FF00FFu;
    image_pixel(source.get(), 4, 5) = 0xFFFF00FFu;
    image_pixel(source.get(), 5, 5) = 0x7FFF00FEu;  // near miss: drawn either way
    ImagePtr drawn = make_image(20, 20, BACKGROUND);
    ImagePtr keyed = make_image(20, 20, BACKGROUND);
    draw_rotozoom(drawn.get(), 10, 10, source.get(), 1.0f, 1.0f, 0.0f, 0, 255);
    draw_rotozoom(keyed.get(), 10, 10, source.get(), 1.0f, 1.0f, 0.0f, -1, 255);
    int skipped = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const Color d = image_pixel(drawn.get(), x, y);
            const Color k = image_pixel(keyed.get(), x, y);
            if ((d & 0x00FFFFFFu) == 0x00FF00FFu) {
                EXPECT_EQ(k, BACKGROUND);
                ++skipped;
            } else {
                EXPECT_EQ(k, d);  // every other texel in the very same place
            }
        }
    // Texel columns 0, 0, 1, 2, ... along each row from column 6: texel
    // column 2 shows once, in column 9, and so on; one pixel per keyed texel.
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(image_pixel(drawn.get(), 9, 9), 0x00FF00FFu);
    EXPECT_EQ(image_pixel(drawn.get(), 11, 12), 0xFFFF00FFu);
    EXPECT_EQ(image_pixel(keyed.get(), 12, 12), 0x7FFF00FEu);
}

struct BlendCase {
    std::int32_t opacity;
    Color texel;
    Color destination;
    Color expected;
};

TEST(Rotozoom, BlendRules) {
    const BlendCase cases[] = {
        {128, 0x00FFFFFFu, 0xFF000000u, 0xFF7F7F7Fu},  // opaque destination
        {128, 0x00FFFFFFu, 0x80000000u, 0xC0AAAAAAu},  // half-transparent destination
        {128, 0x00FFFFFFu, 0x01000000u, 0x80FEFEFEu},
        {128, 0x00FFFFFFu, 0x00000000u, 0x00FFFFFFu},  // transparent destination: the texel whole
        {128, 0x12A0C0E0u, 0xFF204060u, 0xFF6080A0u},
        {100, 0x12A0C0E0u, 0xFF204060u, 0xFF527292u},  // 82, 114, 146
        {100, 0x12A0C0E0u, 0x80204060u, 0xB26787A7u},
        {100, 0x12A0C0E0u, 0x01204060u, 0x649FBFDFu},  // 159, 191, 223, alpha 100
        {100, 0xEEA0C0E0u, 0x00204060u, 0xEEA0C0E0u},
        {255, 0x12A0C0E0u, 0xFF204060u, 0x12A0C0E0u},  // 255 copies the texel's alpha too
        {255, 0x00000000u, 0x80FFFFFFu, 0x00000000u},
        {1, 0x00FFFFFFu, 0xFF000000u, 0xFF000000u},
    };
    for (const BlendCase& k : cases) {
        ImagePtr source = make_image(1, 1, k.texel);
        ImagePtr target = make_image(4, 4, k.destination);
        // A 1 x 1 source at scale 2 centred on (1, 1) covers columns and rows 0 and 1.
        draw_rotozoom(target.get(), 1, 1, source.get(), 2.0f, 2.0f, 0.0f, 0, k.opacity);
        EXPECT_EQ(image_pixel(target.get(), 0, 0), k.expected)
            << std::hex << "opacity " << std::dec << k.opacity << std::hex << " texel " << k.texel << " over "
            << k.destination;
        EXPECT_EQ(image_pixel(target.get(), 2, 2), k.destination);
    }
}

TEST(Rotozoom, OpaqueDestinationBlendEqualsThePerChannelFormula) {
    // The blend onto an opaque pixel works on two channels per product; it must
    // equal (Cd * (256 - a) + Cs * a) >> 8 per channel for every opacity.
    std::uint32_t state = 12345;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (std::uint32_t a = 1; a < 255; ++a)
        for (int i = 0; i < 8; ++i) {
            const Color s = next();
            const Color d = next() | 0xFF000000u;
            ImagePtr source = make_image(1, 1, s);
            ImagePtr target = make_image(2, 2, d);
            draw_rotozoom(target.get(), 1, 1, source.get(), 2.0f, 2.0f, 0.0f, 0, static_cast<std::int32_t>(a));
            Color expected = 0xFF000000u;
            for (const int shift : {0, 8, 16}) {
                const std::uint32_t cd = (d >> shift) & 0xFF;
                const std::uint32_t cs = (s >> shift) & 0xFF;
                expected |= ((cd * (256 - a) + cs * a) >> 8) << shift;
            }
            ASSERT_EQ(image_pixel(target.get(), 0, 0), expected) << "opacity " << a;
        }
}

TEST(Rotozoom, OlderSourceLayoutDrawsTheSame) {
    ImagePtr source = coded_source(7, 5);
    ImagePtr expected = make_image(30, 30, BACKGROUND);
    draw_rotozoom(expected.get(), 15, 15, source.get(), 2.5f, 1.75f, 0.4f, 0, 255);
    // The bytes-per-pixel bits do not matter: rows are always width 32-bit pixels.
    for (const std::uint16_t bpp_bits : {4, 1, 0}) {
        ImagePtr old = make_old_image(source.get(), bpp_bits);
        ImagePtr target = make_image(30, 30, BACKGROUND);
        draw_rotozoom(target.get(), 15, 15, old.get(), 2.5f, 1.75f, 0.4f, 0, 255);
        EXPECT_EQ(image_slots(target.get()), image_slots(expected.get())) << bpp_bits;
    }
}

TEST(Rotozoom, ScreenIsTheTargetWhenNoImageIsGiven) {
    ImagePtr source = coded_source(8, 8);
    ImagePtr expected = make_image(800, 600, BACKGROUND);
    draw_rotozoom(expected.get(), 400, 3, source.get(), 9.0f, 5.0f, 2.0f, -1, 255);
    HeadlessScreen screen;
    Color* pixels = screen_pixels();
    ASSERT_NE(pixels, nullptr);
    std::fill(pixels, pixels + 800 * 600, BACKGROUND);
    draw_rotozoom(nullptr, 400, 3, source.get(), 9.0f, 5.0f, 2.0f, -1, 255);
    EXPECT_EQ(std::vector<Color>(pixels, pixels + 800 * 600), image_slots(expected.get()));
}

TEST(Rotozoom, NoScreenAndNoTargetDrawsNothing) {
    ASSERT_EQ(screen_pixels(), nullptr);
    ImagePtr source = coded_source(8, 8);
    draw_rotozoom(nullptr, 10, 10, source.get(), 1.0f, 1.0f, 0.5f, 0, 255);
}

TEST(Rotozoom, ExtremeArgumentsStayInsideTheTarget) {
    // Under the sanitizers any stray read or write, or out-of-range float
    // conversion, fails the test; the target's padding must stay untouched.
    ImagePtr source = coded_source(8, 8);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    struct Call {
        std::int32_t x, y;
        float sx, sy, angle;
    };
    const Call calls[] = {
        {10, 10, 1.0f, 1.0f, inf},    {10, 10, 1.0f, 1.0f, -inf},   {10, 10, 1.0f, 1.0f, nan},
        {10, 10, big, big, 0.3f},     {10, 10, inf, 1.0f, 0.0f},    {10, 10, nan, nan, 1.0f},
        {10, 10, 1e5f, 1e-30f, 0.0f}, {10, 10, 3e4f, 3e4f, 0.78f},  {lo, lo, 1.0f, 1.0f, 0.5f},
        {hi, hi, 1.0f, 1.0f, 0.5f},   {lo, 10, 1e9f, 1.0f, 0.0f},   {10, -49000, 1.0f, 12499.0f, 0.0f},
        {10, 10, 1.0f, 1.0f, 1e38f},  {-30000, 15, 9000.0f, 0.5f, 1e-7f},
    };
    for (const Call& c : calls) {
        ImagePtr target = make_image(21, 17, BACKGROUND);
        for (int y = 0; y < 17; ++y)
            for (int x = 21; x < 24; ++x) image_pixels(target.get())[y * 24 + x] = 0xDEADBEEFu;
        draw_rotozoom(target.get(), c.x, c.y, source.get(), c.sx, c.sy, c.angle, 0, 200);
        for (int y = 0; y < 17; ++y)
            for (int x = 21; x < 24; ++x) EXPECT_EQ(image_pixels(target.get())[y * 24 + x], 0xDEADBEEFu);
    }
    // A source with no texels (older layout, width 0) draws nothing.
    ImagePtr empty = make_image(1, 1, 0);
    std::memset(empty.get(), 0, 4);
    ImagePtr target = make_image(20, 20, BACKGROUND);
    draw_rotozoom(target.get(), 10, 10, empty.get(), 8.0f, 8.0f, 0.0f, 0, 255);
    EXPECT_EQ(coverage(target.get()).row0, -1);
}

TEST(Rotozoom, HugeSpriteCoveringTheTargetFillsIt) {
    // Corners far outside, yet within the placement range: every pixel drawn,
    // and every read clamped inside the source.
    ImagePtr source = coded_source(8, 8);
    for (const float angle : {0.0f, 0.3f, 2.0f, 4.0f}) {
        ImagePtr target = make_image(50, 40, BACKGROUND);
        draw_rotozoom(target.get(), 25, 20, source.get(), 5000.0f, 4000.0f, angle, 0, 255);
        const Coverage c = coverage(target.get());
        EXPECT_EQ(c.row0, 0);
        EXPECT_EQ(c.row1, 39);
        EXPECT_EQ(c.col0, 0);
        EXPECT_EQ(c.col1, 49);
        EXPECT_TRUE(c.solid);
    }
}

}  // namespace
