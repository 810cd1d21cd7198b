// The OpenGL back end: 2D drawing with OpenGL 1.1 immediate-mode calls in a
// pixel-aligned projection, in a window or headless.
//
// A program calls gl_screen once, then for every frame gl_clear, any drawing
// procedures below and gl_flip, all on the thread that called gl_screen.
// Colours are 0xAARRGGBB words; each byte becomes byte / 255.0 as a float, in
// the order red, green, blue, alpha, and blending is always on, so alpha 0
// draws nothing visible. Coordinates are pixels from the top-left corner, y
// downwards; angles are radians, clockwise on the screen.
//
// Every procedure makes its OpenGL calls only while an OpenGL screen is open
// (screen_opengl()): before gl_screen, after a refused mode or with a
// software screen, the drawing procedures do nothing and the texture
// procedures return 0. No procedure checks OpenGL errors.
#pragma once

#include <cstdint>
#include <string_view>

#include <vrell/runtime/color.h>
#include <vrell/runtime/image.h>

namespace vrell {

// ---- Screen set-up, clear and flip ------------------------------------------

// The size given to the last gl_screen (0 before it), whether or not the mode
// could be set. Nothing in the back end reads them.
extern std::int32_t gl_width, gl_height;

// Opens a width x height, 32-bit screen with flags | SCREEN_OPENGL (the other
// flag bits pass through) and leaves OpenGL in the state the procedures below
// rely on: depth test off; blending on with (GL_SRC_ALPHA,
// GL_ONE_MINUS_SRC_ALPHA); the projection glOrtho(0, width - 1, height - 1, 0,
// 0, 1), which puts a filled box from x 700 to 750 on the columns 701 to 750;
// matrix mode GL_MODELVIEW with the modelview matrix untouched; texturing off.
// When the runtime refuses the mode (a size of 0 or less, no display, no EGL;
// the reason is in runtime_error()) only gl_width and gl_height are stored and
// no OpenGL call is made.
void gl_screen(std::int32_t width, std::int32_t height, std::int32_t flags);

// Clears the colour buffer (only) to colour.
void gl_clear(Color colour);

// Presents the frame: a buffer swap. Nothing without an OpenGL screen.
void gl_flip();

// ---- Primitives: one glColor4f and one glBegin/glEnd pair each --------------
//
// Coordinates go to glVertex2f as they are: no corner swapping, no half-pixel
// shift. With relative not 0, (x2, y2) is an offset from (x1, y1); the sum is
// taken in 64 bits, so it never overflows (a far-off corner stays far off).

void gl_point(std::int32_t x, std::int32_t y, Color colour);  // GL_POINTS
void gl_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color colour,
             std::int32_t relative);  // GL_LINES
// GL_LINE_LOOP through (x1, y1), (x2, y1), (x2, y2), (x1, y2).
void gl_box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color colour,
            std::int32_t relative);
// GL_QUADS with the same corners.
void gl_box_filled(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color colour,
                   std::int32_t relative);
// Rim vertices (x + radius sin a, y + radius cos a) for a = 0, step, ... up to
// 2 pi + 0.0001, the step pi/8 for radius <= 32, pi/16 up to 160, pi/32
// beyond: 17, 33 or 65 vertices from the point below the centre,
// counter-clockwise on the screen, the last repeating the first. A negative
// radius mirrors them through the centre.
void gl_circle(std::int32_t x, std::int32_t y, std::int32_t radius, Color colour);  // GL_LINE_LOOP
// GL_TRIANGLE_FAN: the centre, then the rim vertices.
void gl_circle_filled(std::int32_t x, std::int32_t y, std::int32_t radius, Color colour);

// ---- Scaled bitmap text -----------------------------------------------------

// Writes text in the runtime's 8 x 14 font (FONT_8X14). The pen starts at
// (x, y) in font units, which are multiplied by scale only when a pixel cell
// is placed: glyphs advance 8 units; tab (9) moves to the next multiple of 70
// greater than x + 2, counted from font position 0; line feed (10) and
// carriage return (13) each go back to the start x and down 12 font units, so
// lines lie 12 x scale pixels apart at every scale (a CR LF pair makes two
// breaks). Every other byte, 0 included, is a glyph. Each set bit of a glyph
// is a cell in the foreground colour, each clear bit one in the background
// colour when its alpha byte is not 0 (background > 0x00FFFFFF); cells go
// row by row from the top, each row from the left. At scale exactly 1.0 a
// cell is a gl_point at (u, v); at any other scale a gl_box_filled from
// (round(u scale), round(v scale)) to (round((u + 1) scale),
// round((v + 1) scale)), rounding halves to even. Nothing is drawn (and no
// OpenGL call made) for an empty text or a scale that is not greater than 0,
// NaN included. The pen is kept in 64 bits and cell corners are placed as
// they are, so no text length or start position overflows.
void gl_text(std::int32_t x, std::int32_t y, std::string_view text, Color foreground, Color background,
             double scale);

// ---- Textures ---------------------------------------------------------------

// A colour-keyed texture of the image, which is left untouched: the image is
// centred in a square whose side s is the smallest power of two not below its
// larger side (offsets (s - width) / 2 and (s - height) / 2, rounded down);
// MASK_COLOR pixels (the whole word) and the margins become transparent
// black, every other pixel opaque with its colour. Uploaded as GL_RGBA with
// every mipmap level (gluBuild2DMipmaps), filters GL_LINEAR_MIPMAP_LINEAR and
// GL_LINEAR, other parameters at OpenGL's defaults; the texture stays bound.
// Returns the texture name, owned by the caller, or 0 (which OpenGL never
// hands out), with no texture made, when: image is nullptr or has no 32-bit
// rows; no OpenGL screen is open; s exceeds GL_MAX_TEXTURE_SIZE (queried) or
// the square image cannot be allocated. The square follows the larger side
// whatever the other: a long, thin image costs a texture of its length
// squared, so a 16384 x 1 bitmap makes a 16384 x 16384 texture (1 GiB before
// its mipmaps, seconds to build). Split such images, or draw them in software.
std::int32_t gl_make_texture(const Image* image);

// load_bitmap(path), then gl_make_texture of the image, which is destroyed.
// Returns 0 with no OpenGL call when no image comes of the file (missing or
// unreadable, a size of 0 or less or one that load_bitmap refuses) or no
// OpenGL screen is open.
std::int32_t gl_load_texture(const char* path);

// Frees a texture that gl_make_texture or gl_load_texture made
// (glDeleteTextures of the one name); OpenGL unbinds it where it was bound.
// Makes no OpenGL call when name is 0 or no OpenGL screen is open (the
// context that held the texture is gone then, and its textures with it).
void gl_delete_texture(unsigned name);

// ---- Textured sprites -------------------------------------------------------
//
// The whole texture on one GL_QUADS quad, modulated by the colour (1, 1, 1,
// opacity / 255.0) (opacity is not clamped); texturing is switched on for the
// quad and off after it, the texture stays bound.

// Upright, top-left corner at (x, y), size x size pixels.
void gl_sprite(std::int32_t x, std::int32_t y, std::int32_t texture, double size, std::int32_t opacity);

// Centred on (x, y), each corner radius away from it at the angles
// angle + 7pi/4, pi/4, 3pi/4, 5pi/4 (texture corners (0,0), (0,1), (1,1),
// (1,0)): a square of side radius x sqrt 2, turned clockwise by angle. At
// angle 0 the picture appears mirrored left to right against gl_sprite.
void gl_sprite_rotated(std::int32_t x, std::int32_t y, std::int32_t texture, double radius, double angle,
                       std::int32_t opacity);

}  // namespace vrell
