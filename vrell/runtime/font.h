// Built-in bitmap fonts: 256 glyphs in byte-value order, 8 pixels wide, one
// byte per glyph row, top row first, bit 0 of each byte the leftmost pixel.
#pragma once

#include <cstdint>
#include <span>

namespace vrell {

struct Font {
    std::int32_t width;   // always 8
    std::int32_t height;  // rows per glyph
    const std::uint8_t* bitmap;  // 256 * height bytes; glyph g at g * height
};

extern const Font FONT_8X8;
extern const Font FONT_8X14;

// The rows of glyph g (height bytes).
inline std::span<const std::uint8_t> font_glyph(const Font& font, std::uint8_t g) {
    return {font.bitmap + static_cast<std::size_t>(g) * static_cast<std::size_t>(font.height),
            static_cast<std::size_t>(font.height)};
}

}  // namespace vrell
