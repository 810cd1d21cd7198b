// Colour words shared by every drawing call: 0xAARRGGBB, stored little-endian
// (bytes blue, green, red, alpha in memory).
#pragma once

#include <cstdint>

namespace vrell {

using Color = std::uint32_t;

// Marks a transparent pixel of a 32-bit image; every new image is filled with it.
inline constexpr Color MASK_COLOR = 0xFFFF00FFu;

constexpr std::uint32_t color_alpha(Color c) { return c >> 24; }
constexpr std::uint32_t color_red(Color c) { return (c >> 16) & 0xFFu; }
constexpr std::uint32_t color_green(Color c) { return (c >> 8) & 0xFFu; }
constexpr std::uint32_t color_blue(Color c) { return c & 0xFFu; }
constexpr Color color_argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace vrell
