// The text printer and the runtime's glyph drawing. Expected pictures are
// stamped from the font's own bitmaps, so the tests state where glyphs go,
// not what they look like.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <vrell/draw/print_text.h>
#include "headless_screen.h"
#include <vrell/runtime/font.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/raster_internal.h>
#include <vrell/draw/print_text_internal.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {

// Fully opaque, and different from WHITE, so a pixel drawn by mistake or missed always shows up in
// a comparison, and blending over it has an opaque destination.
constexpr Color BACKGROUND = 0xFF102030u;
constexpr Color WHITE = 0xFFFFFFFFu;

// Where one glyph's top-left corner belongs. Coordinates are 64-bit because layouts may start off
// screen, and ch is unsigned so that bytes from 0x80 up index glyphs 128 to 255.
struct Placed {
    unsigned char ch;
    std::int64_t x;
    std::int64_t y;
};

// A picture the size of the screen, row by row without padding.
struct Picture {
    std::int32_t width;
    std::int32_t height;
    std::vector<Color> pixels;
};

// Needs a running screen, because screen_pixels() is null without one. The pitch is in bytes, so
// pitch / 4 is the distance between rows in pixels; the copy drops any padding, which lets the
// other helpers index with y * width + x.
Picture screen_picture() {
    const ScreenInfo info = screen_info();
    Picture p{info.width, info.height, {}};
    const Color* src = screen_pixels();
    for (std::int32_t y = 0; y < info.height; ++y)
        for (std::int32_t x = 0; x < info.width; ++x) p.pixels.push_back(src[y * (info.pitch / 4) + x]);
    return p;
}

// Touches only the visible pixels of each row and leaves any padding after them alone.
void fill_screen(Color c) {
    const ScreenInfo info = screen_info();
    Color* px = screen_pixels();
    for (std::int32_t y = 0; y < info.height; ++y)
        for (std::int32_t x = 0; x < info.width; ++x) px[y * (info.pitch / 4) + x] = c;
}

// Writes the set pixels of glyph ch at (x, y) in colour, clipped; clear pixels
// keep what lies under them.
void stamp(Picture& p, const Font& font, Placed g, Color colour) {
    // Bit 0 of a row byte is the leftmost column: a row of 0x05 lights x and x + 2.
    const auto rows = font_glyph(font, g.ch);
    for (std::int32_t j = 0; j < font.height; ++j)
        for (int k = 0; k < 8; ++k) {
            const std::int64_t x = g.x + k;
            const std::int64_t y = g.y + j;
            if (!((rows[static_cast<std::size_t>(j)] >> k) & 1u)) continue;
            // Clipping must come before the index is formed. Otherwise x = -1 would land on the
            // last pixel of the row above instead of being dropped.
            if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
            p.pixels[static_cast<std::size_t>(y * p.width + x)] = colour;
        }
}

// Compares two pictures and names the first differing pixel.
::testing::AssertionResult same_picture(const Picture& want, const Picture& got) {
    // Checked first because the loop below indexes both vectors by the size of want.
    if (want.pixels.size() != got.pixels.size()) return ::testing::AssertionFailure() << "sizes differ";
    std::size_t diffs = 0;
    // Set once, at the first mismatch, and turned back into coordinates for the message: index
    // 1605 in a picture 800 wide is reported as (5, 2).
    std::size_t first = 0;
    for (std::size_t i = 0; i < want.pixels.size(); ++i)
        if (want.pixels[i] != got.pixels[i] && diffs++ == 0) first = i;
    if (diffs == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << diffs << " pixels differ, first at (" << first % static_cast<std::size_t>(want.width) << ", "
           << first / static_cast<std::size_t>(want.width) << "): want " << std::hex << want.pixels[first]
           << " got " << got.pixels[first];
}

// Each test gets its own fixture object, so the screen member is already up when SetUp paints it,
// and nothing drawn by one test reaches the next.
class PrintTextTest : public ::testing::Test {
protected:
    void SetUp() override { fill_screen(BACKGROUND); }

    // The screen as it should be after drawing these glyphs in white.
    static Picture expected(const std::vector<Placed>& glyphs, const Font& font = FONT_8X8,
                            Color colour = WHITE) {
        // The screen supplies only the size here. Every pixel is overwritten with BACKGROUND
        // before stamping, so it makes no difference whether this runs before or after the drawing
        // under test.
        Picture p = screen_picture();
        for (Color& c : p.pixels) c = BACKGROUND;
        for (const Placed& g : glyphs) stamp(p, font, g, colour);
        return p;
    }

    HeadlessScreen screen;
};

// One row of the table. The name becomes part of the test's name, so it must be unique and use
// only letters, digits and underscores. Empty glyphs mean the screen must stay untouched.
struct PrintCase {
    const char* name;
    std::int32_t x;
    std::int32_t y;
    std::string text;
    std::vector<Placed> glyphs;
};

// GoogleTest finds this by argument-dependent lookup and uses it wherever it has to print the
// parameter.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

// Glyphs of text laid out in a row from (x, y), 8 apart.
std::vector<Placed> row_of(std::string_view text, std::int64_t x, std::int64_t y) {
    std::vector<Placed> out;
    for (const char ch : text) {
        // Without the cast a byte such as 0xC8 would be negative wherever char is signed, and
        // would not name its glyph.
        out.push_back({static_cast<unsigned char>(ch), x, y});
        x += 8;
    }
    return out;
}

std::vector<Placed> joined(std::vector<Placed> a, const std::vector<Placed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<PrintCase> print_cases() {
    using namespace std::string_literals;
    // Tabs go to multiples of 40 counted from the screen's left edge. Eight characters from 4 end
    // at 68, and the tab moves on to 80; from 52 two tabs give 80, then 120. A line break returns
    // to the start column and goes down 12, so \r\n moves from 4 to 28. The case with an embedded
    // NUL needs the s suffix, since a plain literal would end there.
    return {
        {"TwoLetters", 4, 4, "AB", row_of("AB", 4, 4)},
        {"EightCharsTabFourMore", 4, 4, "ABCDEFGH\tIJKL", joined(row_of("ABCDEFGH", 4, 4), row_of("IJKL", 80, 4))},
        {"TwoTabsFrom52", 52, 30, "\t\tZ", row_of("Z", 120, 30)},
        {"TabStopsDoNotDependOnTheStartColumn", 10, 30, "\tQ", row_of("Q", 40, 30)},
        // A tab to -40 leaves the first five digits off screen.
        {"TabFromMinus50", -50, 30, "\t0123456789", row_of("0123456789", -40, 30)},
        {"TabFromMinus3", -3, 30, "\tAB", row_of("AB", 0, 30)},
        {"CarriageReturnLineFeedIsTwoLines", 4, 4, "a\r\nb", {{'a', 4, 4}, {'b', 4, 28}}},
        {"NewLineStartsUnderTheStartColumn", 100, 50, "x\ny", {{'x', 100, 50}, {'y', 100, 62}}},
        {"LineBreakThenTabCountsFromTheEdge", 10, 10, "ab\n\tc", joined(row_of("ab", 10, 10), row_of("c", 40, 22))},
        {"OnlyTabsAndLineBreaksDrawNothing", 4, 4, "\t\n\r\t\t\n", {}},
        {"ControlAndHighBytesAreGlyphs", 10, 10, "\x01\x7F\xC8"s, row_of("\x01\x7F\xC8", 10, 10)},
        {"NulIsAGlyphAndAdvances", 10, 10, "A\0B"s, {{'A', 10, 10}, {0, 18, 10}, {'B', 26, 10}}},
        {"RightEdgeShowsFourColumns", 796, 100, "W", row_of("W", 796, 100)},
        {"PastTheBottomIsClipped", 4, 596, "gy", row_of("gy", 4, 596)},
        {"EmptyTextDrawsNothing", 4, 4, "", {}},
    };
}

class PrintTextCases : public PrintTextTest, public ::testing::WithParamInterface<PrintCase> {};

// Compares the whole screen, so a stray pixel anywhere fails the case as surely as a missing
// glyph.
TEST_P(PrintTextCases, DrawsGlyphsWhereThePenGoes) {
    const PrintCase& c = GetParam();
    print_text(c.x, c.y, c.text, WHITE);
    EXPECT_TRUE(same_picture(expected(c.glyphs), screen_picture()));
}

INSTANTIATE_TEST_SUITE_P(Table, PrintTextCases, ::testing::ValuesIn(print_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TabStop, GoesToTheNextMultipleOf40MoreThanTwoAhead) {
    const struct {
        // The boundary is between 37 and 38: 40 is three ahead of 37 and is taken, but only two
        // ahead of 38, which goes on to 80. Negative columns follow the same rule, so -43 gives
        // -40 while -42 gives 0. Rounding towards zero instead of down would break cases such as
        // -50.
        std::int64_t from, to;
    } cases[] = {{0, 40}, {37, 40}, {38, 80}, {39, 80}, {40, 80}, {68, 80}, {-3, 0}, {-2, 40}, {-50, -40},
                 {52, 80}, {80, 120}, {-42, 0}, {-43, -40}};
    for (const auto& c : cases) EXPECT_EQ(tab_stop(c.from), c.to) << c.from;
    // Far out the double arithmetic is still exact.
    EXPECT_EQ(tab_stop(std::int64_t{1} << 40), (std::int64_t{1} << 40) + 40 - ((std::int64_t{1} << 40) % 40));
    // The stop lies 33 past the largest 32-bit value, so the result has to be 64-bit.
    EXPECT_EQ(tab_stop(std::numeric_limits<std::int32_t>::max()), 2147483680);
    EXPECT_EQ(tab_stop(std::numeric_limits<std::int32_t>::min()), -2147483640);
}

TEST_F(PrintTextTest, TheRightEdgeGlyphShowsOnlyItsLeftColumns) {
    print_text(796, 100, "W", WHITE);
    const auto rows = font_glyph(FONT_8X8, 'W');
    const Picture got = screen_picture();
    int lit = 0;
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 4; ++k) {
            const bool on = (rows[static_cast<std::size_t>(j)] >> k) & 1u;
            lit += on;
            // The row length of 800 is written out, so this test depends on the fixture's default
            // screen width.
            EXPECT_EQ(got.pixels[static_cast<std::size_t>((100 + j) * 800 + 796 + k)], on ? WHITE : BACKGROUND);
        }
    // Guards against an empty pass: if these columns of the glyph were blank, the loop above would
    // succeed with nothing drawn.
    EXPECT_GT(lit, 0);
    // Nothing wrapped onto the next row's left edge.
    for (int j = 0; j < 8; ++j) EXPECT_EQ(got.pixels[static_cast<std::size_t>((101 + j) * 800)], BACKGROUND);
}

// Far from the origin the pen neither overflows nor draws (a sanitizer build
// reports a signed overflow here if the pen were as narrow as the arguments).
TEST_F(PrintTextTest, PenNearTheEndOfTheRangeMovesOffScreen) {
    // The first advance of 8 from max - 4 already passes the 32-bit limit, and so does the first
    // line break of 12 in the second call. The third call starts at the other end, where advancing
    // and tabbing still leave the pen far left of the screen.
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    print_text(max - 4, 0, "ABCDEFGH\tX", WHITE);
    print_text(0, max - 4, "A\nB\r\nC", WHITE);
    print_text(std::numeric_limits<std::int32_t>::min(), 0, "AB\t", WHITE);
    EXPECT_TRUE(same_picture(expected({}), screen_picture()));
}

TEST_F(PrintTextTest, TranslucentColourBlendsSetPixelsOnly) {
    const Color colour = 0x80FF8000u;
    print_text(20, 20, "M", colour);
    Picture want = expected({});
    // One blended colour serves for the whole glyph because every set pixel lies over the same
    // background.
    stamp(want, FONT_8X8, {'M', 20, 20}, primitive_blend(BACKGROUND, colour));
    EXPECT_TRUE(same_picture(want, screen_picture()));
}

TEST_F(PrintTextTest, LeavesTheLockAsItFoundIt) {
    const std::int64_t before = headless_present_count();
    screen_lock();
    print_text(4, 4, "abc", WHITE);
    EXPECT_TRUE(screen_locked());
    // The count may not move while the outer lock is held, so printing inside a lock has to defer
    // presenting to the caller's unlock.
    EXPECT_EQ(headless_present_count(), before) << "nothing presented while the caller holds the lock";
    screen_unlock();
    EXPECT_FALSE(screen_locked());
    print_text(4, 4, "ab", WHITE);
    EXPECT_FALSE(screen_locked());
    // More than before + 1 means at least two presents, coming from the unlock and the second
    // print together.
    EXPECT_GT(headless_present_count(), before + 1);
}

// draw_text itself: rounding of its float position, several glyphs per call,
// the other font, images as targets, and arguments that must draw nothing.
TEST_F(PrintTextTest, DrawTextRoundsItsPositionTiesToEven) {
    // The values tell rounding rules apart: rounding halves up would turn 2.5 into 3, truncation
    // would turn 13.5 into 13, and rounding halves away from zero would turn -0.5 into -1. The
    // null target means the screen, and the null font must match FONT_8X8.
    draw_text(nullptr, "A", 1, 2.5f, 10.5f, WHITE, nullptr);    // to (2, 10)
    draw_text(nullptr, "B", 1, 13.5f, 29.49f, WHITE, nullptr);  // to (14, 29)
    draw_text(nullptr, "C", 1, -0.5f, 50.6f, WHITE, nullptr);   // to (0, 51)
    EXPECT_TRUE(same_picture(expected({{'A', 2, 10}, {'B', 14, 29}, {'C', 0, 51}}), screen_picture()));
}

TEST_F(PrintTextTest, DrawTextTreatsControlBytesAsGlyphs) {
    // Tabs and line breaks are given meaning by print_text only; here all four bytes are drawn, at
    // 0, 8, 16 and 24.
    draw_text(nullptr, "a\tb\n", 4, 0.0f, 0.0f, WHITE, nullptr);
    EXPECT_TRUE(same_picture(expected(row_of("a\tb\n", 0, 0)), screen_picture()));
}

TEST_F(PrintTextTest, DrawTextUsesTheGivenFontClippedAtTopAndLeft) {
    // The first glyph loses its three left columns, and both lose their top five rows, leaving
    // nine of fourteen.
    draw_text(nullptr, "Hg", 2, -3.0f, -5.0f, WHITE, &FONT_8X14);
    EXPECT_TRUE(same_picture(expected(row_of("Hg", -3, -5), FONT_8X14), screen_picture()));
}

TEST_F(PrintTextTest, DrawTextIgnoresUnusableArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e9 is finite but beyond the 32-bit range, where a direct conversion to a 32-bit integer
    // would be undefined. Each value is tried on both axes.
    const float floats[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f};
    for (const float f : floats) {
        draw_text(nullptr, "AB", 2, f, 10.0f, WHITE, nullptr);
        draw_text(nullptr, "AB", 2, 10.0f, f, WHITE, nullptr);
    }
    draw_text(nullptr, "AB", 0, 10.0f, 10.0f, WHITE, nullptr);
    draw_text(nullptr, "AB", -5, 10.0f, 10.0f, WHITE, nullptr);
    draw_text(nullptr, nullptr, 3, 10.0f, 10.0f, WHITE, nullptr);
    const Font broken{8, 0, nullptr};
    draw_text(nullptr, "AB", 2, 10.0f, 10.0f, WHITE, &broken);
    EXPECT_TRUE(same_picture(expected({}), screen_picture()));
    // A call that gives up early must not leave the screen locked.
    EXPECT_FALSE(screen_locked());
}

TEST_F(PrintTextTest, DrawTextFarLeftSkipsToTheVisibleGlyphs) {
    // 300 glyphs from x -2388: only the last two, at -4 and 4, reach the screen.
    std::string text(300, 'x');
    // A different last letter exposes a skip that lands one glyph off: glyph 298 is at -2388 + 298
    // * 8 = -4, and glyph 299 at 4.
    text[299] = 'E';
    draw_text(nullptr, text.data(), static_cast<std::int32_t>(text.size()), -2388.0f, 7.0f, WHITE, nullptr);
    EXPECT_TRUE(same_picture(expected({{'x', -4, 7}, {'E', 4, 7}}), screen_picture()));
}

TEST_F(PrintTextTest, DrawTextIntoAnImageLeavesTheScreenAlone) {
    // Small enough to clip the glyph at the right and bottom: from (5, 3) only seven columns and
    // seven rows fit.
    Image* image = image_create(12, 10);
    ASSERT_NE(image, nullptr);
    draw_text(image, "Y", 1, 5.0f, 3.0f, 0x40FFFFFFu, nullptr);
    const auto rows = font_glyph(FONT_8X8, 'Y');
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const int j = y - 3;
            const int k = x - 5;
            // The range checks must precede the shift and the row lookup, since j and k are
            // negative above and left of the glyph.
            const bool on = j >= 0 && j < 8 && k >= 0 && k < 8 && ((rows[static_cast<std::size_t>(j)] >> k) & 1u);
            // A new image is expected to be filled with MASK_COLOR, which is therefore what the
            // glyph blends over.
            EXPECT_EQ(image_pixel(image, x, y), on ? primitive_blend(MASK_COLOR, 0x40FFFFFFu) : MASK_COLOR)
                << x << ", " << y;
        }
    image_destroy(image);
    EXPECT_TRUE(same_picture(expected({}), screen_picture()));
}

TEST(PrintTextOpaqueScreen, WritesTheColourWordUnblended) {
    // With 0 as the third argument the colour must be stored as it is, alpha byte 0x20 included,
    // unlike on the fixture's default screen.
    HeadlessScreen screen(64, 32, 0);
    fill_screen(BACKGROUND);
    const Color colour = 0x20ABCDEFu;
    print_text(1, 2, "%", colour);
    Picture want = screen_picture();
    for (Color& c : want.pixels) c = BACKGROUND;
    stamp(want, FONT_8X8, {'%', 1, 2}, colour);
    EXPECT_TRUE(same_picture(want, screen_picture()));
}

TEST(PrintTextNoScreen, DrawsNothingAndDoesNotFail) {
    headless_select();
    // The runtime runs but no screen is opened, so both printers meet null screen pixels. Pictures
    // cannot be compared here, because screen_picture reads those pixels.
    ASSERT_TRUE(runtime_start(0, nullptr));
    print_text(4, 4, "no screen\tat all\n", WHITE);
    draw_text(nullptr, "x", 1, 0.0f, 0.0f, WHITE, nullptr);
    EXPECT_EQ(screen_pixels(), nullptr);
    EXPECT_FALSE(screen_locked());
    runtime_stop();
}

}  // namespace
