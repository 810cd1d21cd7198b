// The built-in fonts: bit order, a glyph for every byte, and the code page 437
// shapes that show whether each byte was mapped to the right character.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/font.h"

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
// something, and no two bytes share a glyph except where a placeholder stands
// for a character the sources lack.
TEST_P(FontTest, EveryByteHasItsOwnVisibleGlyph) {
    std::map<std::string, std::vector<int>> users;  // glyph rows as a key
    for (int g = 0; g < 256; ++g) {
        const Glyph shape = glyph(font(), g);
        if (g == 0 || g == ' ' || g == 255) {
            EXPECT_TRUE(blank(shape)) << g;
            continue;
        }
        EXPECT_FALSE(blank(shape)) << g;
        users[std::string(shape.begin(), shape.end())].push_back(g);
    }
    int shared_shapes = 0;
    for (const auto& [shape, bytes] : users) {
        if (bytes.size() < 2) continue;
        ++shared_shapes;
        // Only the Greek letters and symbols of code page 437 may be missing.
        for (const int g : bytes) EXPECT_TRUE(g == 158 || g == 169 || (g >= 224 && g <= 240)) << g;
    }
    EXPECT_LE(shared_shapes, 1) << "more than one shape shared between bytes";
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

// Where the 8 x 8 sources have no glyph (infinity, byte 236) a placeholder
// stands: an outlined box, visible but unlike any character.
TEST(Font8x8, MissingGlyphIsAnOutlinedBox) {
    const Glyph g = glyph(FONT_8X8, 236);
    std::vector<int> lit;
    for (std::size_t j = 0; j < g.size(); ++j)
        if (g[j] != 0) lit.push_back(static_cast<int>(j));
    ASSERT_GE(lit.size(), 5u);
    const std::uint8_t top = g[static_cast<std::size_t>(lit.front())];
    EXPECT_EQ(top, g[static_cast<std::size_t>(lit.back())]) << "top and bottom edges alike";
    EXPECT_GE(__builtin_popcount(top), 5);
    const int left = __builtin_ctz(top);
    const int right = 31 - __builtin_clz(top);
    for (int j = lit.front(); j <= lit.back(); ++j) {
        EXPECT_TRUE(set(g[static_cast<std::size_t>(j)], left)) << j;
        EXPECT_TRUE(set(g[static_cast<std::size_t>(j)], right)) << j;
    }
}

}  // namespace
