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

#include <vrell/runtime/color.h>
#include <vrell/runtime/image.h>

namespace vrell {

// Every pixel is written at most once per call, so a translucent shape that
// folds onto itself (a one-pixel-wide box, a ring of radius 0) is blended once.
// NaN coordinates draw nothing; infinite or huge ones never overflow: they are
// clipped or rejected as each call says. No loop runs longer than the target
// is wide or tall. A target whose rows are too short for 32-bit pixels (an
// image of another depth) is left alone.

// Rectangle with corners (x1, y1) and (x2, y2), both included, in either order,
// after rounding each coordinate. filled non-zero: every pixel (x, y) with x
// between the rounded x1 and x2 and y between the rounded y1 and y2;
// otherwise only those on its first or last row or column (one pixel wide).
void draw_box(Image* target, float x1, float y1, float x2, float y2, Color color, std::int32_t filled);

// Solid line from (x1, y1) to (x2, y2), both end points included. With the
// end points rounded to (X1, Y1) and (X2, Y2), the major axis is x when
// |X2 - X1| >= |Y2 - Y1|, else y. For every integer position m from one end to
// the other along the major axis, one pixel is drawn: its minor coordinate is
// the exact position of the line at m (interpolated between the rounded end
// points) rounded to the nearest integer, ties to even. The set depends only on
// the rounded end points, not on the direction nor on the target's size.
// Infinite end points draw nothing; an end point more than 2^30 pixels out on
// the major axis is first moved along the line to 2^30.
void draw_line(Image* target, float x1, float y1, float x2, float y2, Color color);

// Circle about (cx, cy) with the given radius (aspect 1, whole circle), all
// three rounded first, to C and R. A negative R draws nothing; R 0 is the pixel
// at C. filled non-zero: the disc, every pixel whose centre lies within R of C
// (dx^2 + dy^2 <= R^2); otherwise its ring: the disc pixels with a left, right,
// upper or lower neighbour outside the disc, a closed line one pixel wide.
// A centre more than 2^30 pixels from the origin (or infinite) draws only a
// filled disc that plainly covers the whole target, which it then fills.
void draw_circle(Image* target, float cx, float cy, float radius, Color color, std::int32_t filled);

// Text in a built-in font (font nullptr: the 8 x 8 one), each byte one glyph,
// the first glyph's top-left corner at (x, y), glyphs 8 pixels apart. Set glyph
// pixels are drawn in the colour, clear ones left unchanged. No control
// characters: every byte is a glyph.
struct Font;
void draw_text(Image* target, const char* text, std::int32_t length, float x, float y, Color color,
               const Font* font);

}  // namespace vrell
