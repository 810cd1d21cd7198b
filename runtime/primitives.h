// Drawing primitives of the runtime, into an image or (target nullptr) the
// screen, always clipped to the target.
//
// Coordinates arrive in single precision and are rounded once to the nearest
// integer, ties to even; a pixel (x, y) is the unit square whose centre is at
// (x, y).
//
// PRIMITIVE BLENDING. On a screen opened with SCREEN_ALPHA, and on images
// drawn while such a screen is open, a pixel drawn with a colour whose alpha a
// is below 255 is blended: each of red, green and blue becomes
// d + floor((s - d) * a / 256); the pixel keeps its alpha byte. Otherwise the
// colour word is written unchanged.
//
// Called on the screen without the lock held, a primitive takes the lock and
// releases it itself (which presents the frame).
#pragma once

#include <cstdint>

#include "runtime/color.h"
#include "runtime/image.h"

// Rectangle with corners (x1, y1) and (x2, y2), both included, in either order.
// filled non-zero: every pixel inside; otherwise the outline one pixel wide.
void draw_box(Image* target, float x1, float y1, float x2, float y2, Color color, std::int32_t filled);

// Solid line from (x1, y1) to (x2, y2), both end points included.
void draw_line(Image* target, float x1, float y1, float x2, float y2, Color color);

// Circle about (cx, cy) with the given radius (aspect 1, whole circle).
// filled non-zero: every pixel whose centre lies within the radius; otherwise
// the outline.
void draw_circle(Image* target, float cx, float cy, float radius, Color color, std::int32_t filled);

// Text in a built-in font (font nullptr: the 8 x 8 one), each byte one glyph,
// the first glyph's top-left corner at (x, y), glyphs 8 pixels apart. Set glyph
// pixels are drawn in the colour, clear ones left unchanged. No control
// characters: every byte is a glyph.
struct Font;
void draw_text(Image* target, const char* text, std::int32_t length, float x, float y, Color color,
               const Font* font);
