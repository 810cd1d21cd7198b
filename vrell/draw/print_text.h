// The text printer: a byte string on the screen in the runtime's 8 x 8 font,
// with tab stops and line breaks.
#pragma once

#include <cstdint>
#include <string_view>

#include <vrell/runtime/color.h>

namespace vrell {

// Prints text with the top-left corner of its first character cell at (x, y).
// Tab (9) moves the pen to the next multiple of 40 more than 2 pixels ahead,
// counted from the screen's left edge; line feed (10) and carriage return (13)
// each return to the start column and move down 12 pixels; every other byte
// is drawn as its glyph and advances the pen by 8. Glyphs are clipped to the
// screen; without a screen nothing is drawn.
void print_text(std::int32_t x, std::int32_t y, std::string_view text, Color colour);

}  // namespace vrell
