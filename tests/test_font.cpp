// The built-in fonts: bit order, a glyph for every byte, and the code page 437
// shapes that show whether each byte was mapped to the right character.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <vrell/runtime/font.h>

using namespace vrell;

namespace {

using Glyph = std::vector<std::uint8_t>;

Glyph glyph(const Font& font, int g) {
    const auto rows = font_glyph(font, static_cast<std::uint8_t>(g));
    return {rows.begin(), rows.end()};
}

bool set(std::uint8_t row, int column) { return (row >> column) & 1u; }

// Set pixels per column, column 0 the leftmost.
std::array<int, 8> column_counts(const Glyph& g) {
    std::array<int, 8> counts{};
    for (const std::uint8_t row : g)
        for (int k = 0; k < 8; ++k) counts[static_cast<std::size_t>(k)] += set(row, k);
    return counts;
}

int fullest_column(const Glyph& g) {
    const auto counts = column_counts(g);
    int best = 0;
    for (int k = 1; k < 8; ++k)
        if (counts[static_cast<std::size_t>(k)] > counts[static_cast<std::size_t>(best)]) best = k;
    return best;
}

int full_rows(const Glyph& g) {
    int n = 0;
    for (const std::uint8_t row : g) n += row == 0xFF;
    return n;
}

// Columns set in every row.
int full_columns(const Glyph& g) {
    int n = 0;
    for (int k = 0; k < 8; ++k) n += column_counts(g)[static_cast<std::size_t>(k)] == static_cast<int>(g.size());
    return n;
}

bool blank(const Glyph& g) {
    for (const std::uint8_t row : g)
        if (row != 0) return false;
    return true;
}

struct NamedFont {
    const char* name;
    const Font* font;
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const NamedFont& c, std::ostream* os) { *os << c.name; }

class FontTest : public ::testing::TestWithParam<NamedFont> {
protected:
    const Font& font() const { return *GetParam().font; }
};

TEST_P(FontTest, HasItsDeclaredShape) {
    EXPECT_EQ(font().width, 8);
    EXPECT_TRUE(font().height == 8 || font().height == 14);
    ASSERT_NE(font().bitmap, nullptr);
}

// Bit 0 is the leftmost pixel: the stems of L and [ stand on the left, those of
// J and ] on the right. A font stored with bit 7 leftmost fails all four.
TEST_P(FontTest, StemsStandOnTheirSide) {
    EXPECT_LT(fullest_column(glyph(font(), 'L')), 4);
    EXPECT_LT(fullest_column(glyph(font(), '[')), 4);
    EXPECT_GE(fullest_column(glyph(font(), 'J')), 4);
    EXPECT_GE(fullest_column(glyph(font(), ']')), 4);
    // The upper part of 'L' has only the stem; its foot is the widest row.
    const Glyph l = glyph(font(), 'L');
    int widest = 0;
    for (std::size_t j = 0; j < l.size(); ++j)
        if (__builtin_popcount(l[j]) > __builtin_popcount(l[static_cast<std::size_t>(widest)])) widest = static_cast<int>(j);
    EXPECT_GT(widest, font().height / 2);
}

// The empty cells are 0, space and the no-break space; every other byte shows
// something, and no two bytes share a glyph (a placeholder for missing
// characters would).
TEST_P(FontTest, EveryByteHasItsOwnVisibleGlyph) {
    std::map<std::string, int> owner;  // glyph rows as a key
    for (int g = 0; g < 256; ++g) {
        const Glyph shape = glyph(font(), g);
        if (g == 0 || g == ' ' || g == 255) {
            EXPECT_TRUE(blank(shape)) << g;
            continue;
        }
        EXPECT_FALSE(blank(shape)) << g;
        const auto [it, fresh] = owner.emplace(std::string(shape.begin(), shape.end()), g);
        EXPECT_TRUE(fresh) << g << " has the glyph of " << it->second;
    }
}

// Box drawing and blocks, single and double lines told apart: these catch a
// byte mapped through the wrong table or a look-alike.
TEST_P(FontTest, BoxDrawingMatchesCodePage437) {
    EXPECT_EQ(full_rows(glyph(font(), 219)), font().height) << "full block";
    EXPECT_EQ(full_rows(glyph(font(), 196)), 1) << "single horizontal";
    EXPECT_EQ(full_columns(glyph(font(), 196)), 0);
    EXPECT_EQ(full_rows(glyph(font(), 205)), 2) << "double horizontal";
    EXPECT_EQ(full_columns(glyph(font(), 179)), 2) << "single vertical (two pixels wide)";
    EXPECT_EQ(full_rows(glyph(font(), 179)), 0);
    EXPECT_EQ(full_columns(glyph(font(), 186)), 4) << "double vertical";
    EXPECT_EQ(full_rows(glyph(font(), 197)), 1) << "single cross";
    EXPECT_EQ(full_columns(glyph(font(), 197)), 2);
    EXPECT_EQ(full_rows(glyph(font(), 206)), 0) << "double cross has a gap in every line";
    // Upper half block: the top rows full, the bottom ones empty.
    const Glyph upper = glyph(font(), 223);
    EXPECT_EQ(upper.front(), 0xFF);
    EXPECT_EQ(upper.back(), 0x00);
    // Left half block: left columns in every row, right ones in none.
    const auto left = column_counts(glyph(font(), 221));
    EXPECT_EQ(left[0], font().height);
    EXPECT_EQ(left[7], 0);
}

TEST_P(FontTest, ShadesGrowDarker) {
    auto pixels = [&](int g) {
        int n = 0;
        for (const std::uint8_t row : glyph(font(), g)) n += __builtin_popcount(row);
        return n;
    };
    EXPECT_LT(pixels(176), pixels(177));
    EXPECT_LT(pixels(177), pixels(178));
    EXPECT_LT(pixels(178), pixels(219));
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, FontTest,
                         ::testing::Values(NamedFont{"font_8x8", &FONT_8X8}, NamedFont{"font_8x14", &FONT_8X14}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lit part of a glyph: first and last lit row and column.
struct Extent {
    int top = -1, bottom = -1, left = 8, right = -1;
};

Extent extent(const Glyph& g) {
    Extent e;
    for (std::size_t j = 0; j < g.size(); ++j) {
        if (g[j] == 0) continue;
        if (e.top < 0) e.top = static_cast<int>(j);
        e.bottom = static_cast<int>(j);
        e.left = std::min(e.left, __builtin_ctz(g[j]));
        e.right = std::max(e.right, 31 - __builtin_clz(g[j]));
    }
    return e;
}

// Runs of set pixels in a row.
int strokes(std::uint8_t row) { return __builtin_popcount(row & ~(row << 1) & 0xFFu); }

// Each row the same when read right to left within the glyph's own width.
bool mirror_symmetric(const Glyph& g) {
    const Extent e = extent(g);
    for (const std::uint8_t row : g)
        for (int k = e.left; k <= e.right; ++k)
            if (set(row, k) != set(row, e.left + e.right - k)) return false;
    return true;
}

// The Greek letters and symbols of code page 437 (158, 169, 224 to 240), which
// the fonts' own tables draw wrongly or not at all: capitals and small letters
// sized like O and o, shapes facing the right way.
TEST_P(FontTest, GreekAndMathsMatchCodePage437) {
    const Extent big = extent(glyph(font(), 'O'));
    const Extent small = extent(glyph(font(), 'o'));
    for (const int g : {226, 228, 232, 233, 234}) {  // Gamma Sigma Phi Theta Omega
        const Extent e = extent(glyph(font(), g));
        EXPECT_EQ(e.top, big.top) << g << " is a capital";
        EXPECT_EQ(e.bottom, big.bottom) << g;
    }
    for (const int g : {224, 227, 229, 231, 238}) {  // alpha pi sigma tau epsilon
        const Extent e = extent(glyph(font(), g));
        EXPECT_GT(e.top, big.top) << g << " is a small letter";
        EXPECT_EQ(e.bottom, small.bottom) << g;
    }
    EXPECT_LT(extent(glyph(font(), 235)).top, small.top) << "delta rises above o";
    EXPECT_GT(extent(glyph(font(), 237)).bottom, small.bottom) << "phi descends below o";

    for (const int g : {232, 233, 234, 236, 239, 240})  // Phi Theta Omega infinity intersection identical
        EXPECT_TRUE(mirror_symmetric(glyph(font(), g))) << g;
    for (const int g : {158, 224, 226, 228, 235, 238})  // peseta alpha Gamma Sigma delta epsilon
        EXPECT_FALSE(mirror_symmetric(glyph(font(), g))) << g << " faces one way";
    for (const int g : {227, 234, 239}) {  // pi, Omega, intersection: closed top, two feet
        const Glyph shape = glyph(font(), g);
        const Extent e = extent(shape);
        EXPECT_EQ(strokes(shape[static_cast<std::size_t>(e.top)]), 1) << g;
        EXPECT_EQ(strokes(shape[static_cast<std::size_t>(e.bottom)]), 2) << g;
    }
    // Infinity lies on its side; identical to is three equal bars.
    const Extent infinity = extent(glyph(font(), 236));
    EXPECT_GT(infinity.right - infinity.left, infinity.bottom - infinity.top);
    const Glyph bars = glyph(font(), 240);
    std::vector<std::uint8_t> lit;
    for (const std::uint8_t row : bars)
        if (row != 0) lit.push_back(row);
    const Extent e = extent(bars);
    EXPECT_EQ(lit.size(), 3u);
    EXPECT_EQ(e.bottom - e.top, 4) << "a blank row between bars";
    for (const std::uint8_t row : lit) EXPECT_EQ(row, lit.front());

    // Gamma and the reversed not sign hang from the left end of a full top
    // bar, the not sign from the right end.
    for (const auto& [g, hangs_left] : {std::pair{226, true}, std::pair{169, true}, std::pair{170, false}}) {
        const Glyph shape = glyph(font(), g);
        const Extent hook = extent(shape);
        EXPECT_EQ(__builtin_popcount(shape[static_cast<std::size_t>(hook.top)]), hook.right - hook.left + 1) << g;
        EXPECT_EQ(shape[static_cast<std::size_t>(hook.bottom)] & (hangs_left ? 0xF0 : 0x0F), 0) << g;
    }
}

}  // namespace
