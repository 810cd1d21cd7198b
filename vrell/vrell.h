// Vrell: a small 2D graphics library. This header brings in all of it; each
// section below names the module header that declares its procedures, one
// line a procedure. Every name is in namespace vrell.
#pragma once

#include <vrell/version.h>

// ---- Runtime: start and end ------------------------------------ <vrell/runtime/runtime.h>
// bool runtime_start(int argc, char** argv)       SDL2 window, or headless with VRELL_HEADLESS
// const char* runtime_error()                      why the last start or screen_open failed
// void runtime_stop()                              closes the screen and the back end
// [[noreturn]] void runtime_exit(int status)       runtime_stop, then ends the process
#include <vrell/runtime/runtime.h>

// ---- Runtime: the screen --------------------------------------- <vrell/runtime/screen.h>
// bool screen_open(w, h, depth 32, pages, flags, refresh)   SCREEN_ALPHA, SCREEN_OPENGL, SCREEN_RESIZABLE,
//                                                  SCREEN_FULLSCREEN, SCREEN_VSYNC
// void screen_close()
// void screen_title(std::string_view utf8)         the window's title
// void screen_fullscreen(bool on)                  desktop fullscreen; the frame is shown scaled to fit
// ScreenInfo screen_info()                         width, height, bytes per pixel, pitch, driver
// Color* screen_pixels()                           the frame buffer, pitch width * 4
// void screen_lock() / screen_unlock(first, last)  nested; the outermost unlock presents
// void screen_flip()                               presents, or swaps the OpenGL buffers
// bool screen_opengl()                             an OpenGL screen is open, its context current
#include <vrell/runtime/screen.h>

// ---- Runtime: colours and images ------------------------------- <vrell/runtime/color.h>, <vrell/runtime/image.h>
// Color, MASK_COLOR, color_argb(a, r, g, b), color_red(c) ...
// Image* image_create(w, h)                        32-bit, filled with MASK_COLOR; no screen needed
// void image_destroy(Image*)
// void image_copy(const Image* src, Image* dst, x, y)
// Color& image_pixel(Image*, x, y)
#include <vrell/runtime/color.h>
#include <vrell/runtime/image.h>

// ---- Runtime: primitives and fonts ----------------------------- <vrell/runtime/primitives.h>, <vrell/runtime/font.h>
// void draw_box(Image* target, x1, y1, x2, y2, Color, filled)      target nullptr: the screen
// void draw_line(Image* target, x1, y1, x2, y2, Color)
// void draw_circle(Image* target, cx, cy, radius, Color, filled)
// void draw_text(Image* target, text, length, x, y, Color, const Font*)  FONT_8X8, FONT_8X14
#include <vrell/runtime/font.h>
#include <vrell/runtime/primitives.h>

// ---- Runtime: input, time, rounding ---------------------------- <vrell/runtime/input.h>, <vrell/runtime/clock.h>
// void mouse_read(&x, &y, &wheel, &buttons)        -1 each while the window has no pointer
// void mouse_set(x, y, cursor_visible)
// std::string key_read()                           "" when no key; "\x1b" is Escape
// bool key_held(std::string_view key)              the key (as key_read gives it alone) is down now
// std::uint32_t key_modifiers()                    KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT | KEY_MOD_SUPER held now
// std::string text_read()                          UTF-8 text typed since the last call
// double clock_seconds() / void sleep_ms(ms) / std::string time_of_day() / number_text(v)
// double round_half_even(v) / std::int32_t round_to_int32(v)      <vrell/runtime/rounding.h>
#include <vrell/runtime/clock.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/rounding.h>

// ---- Runtime: BMP decoding and the headless back end ----------- <vrell/runtime/bmp.h>, <vrell/runtime/headless.h>
// BmpStatus bmp_load_into(const char* path, Image*)  regular files only; bounded by the picture
// void headless_select() / headless_set_clock(s) / headless_set_mouse(x, y, buttons) ...
// void headless_key_down(key) / headless_key_up(key) / headless_set_modifiers(m) / headless_push_text(utf8)
#include <vrell/runtime/bmp.h>
#include <vrell/runtime/headless.h>

// ---- Software drawing ------------------------------------------ <vrell/draw/*.h>
// Image* load_bitmap(const char* path)             nullptr when there is no image
// Image* load_bitmap_report(path, LoadBitmapReport*)  the same, and why there is none
// ImageFormat image_format_of(bytes, size)         BMP, PNG, JPEG or unknown, from a file's first bytes
// std::string load_bitmap_reason(const LoadBitmapReport&)  why there is no image, in words
// Image* image_load(const char* path)              BMP, PNG or JPEG by signature; nullptr when none
// Image* image_load_report(path, ImageLoadReport*) the same, and why there is none
// bool image_save_png(const Image*, path)          RGBA PNG; false with runtime_error() when not saved
// bool image_save_bmp(const Image*, path)          32-bit BMP with an alpha mask; the same
// void draw_rotozoom(Image* target, x, y, const Image* image, scale_x, scale_y, angle, transparent, opacity)
// void draw_rotozoom_batch(Image* target, std::span<const RotozoomCall>)  the same pixels, on worker threads
// void draw_image(Image* target, x, y, const Image* source, transparent, opacity)  1:1, the blitter's key and blend
// void draw_image_alpha(Image* target, x, y, const Image* source, opacity)  1:1, source-over by each texel's alpha
// void print_text(x, y, std::string_view text, Color)
#include <vrell/draw/draw_image.h>
#include <vrell/draw/image_format.h>
#include <vrell/draw/image_load.h>
#include <vrell/draw/image_save.h>
#include <vrell/draw/load_bitmap.h>
#include <vrell/draw/print_text.h>
#include <vrell/draw/rotozoom.h>

// ---- OpenGL back end ------------------------------------------- <vrell/gl/gl.h>
// std::int32_t gl_width, gl_height                 the size given to the last gl_screen
// void gl_screen(w, h, flags)                      OpenGL screen (flags | SCREEN_OPENGL), 2D projection, blending
// void gl_clear(Color)                             clears the colour buffer
// void gl_flip()                                   swaps the buffers
// void gl_point(x, y, Color)
// void gl_line(x1, y1, x2, y2, Color, relative)    relative != 0: (x2, y2) is an offset
// void gl_box(x1, y1, x2, y2, Color, relative)     outline
// void gl_box_filled(x1, y1, x2, y2, Color, relative)
// void gl_circle(x, y, radius, Color)              outline
// void gl_circle_filled(x, y, radius, Color)
// void gl_text(x, y, std::string_view text, Color fg, Color bg, double scale)   8 x 14 font, bg alpha 0: none
// std::int32_t gl_make_texture(const Image*)       colour-keyed, power-of-two, mipmapped; 0 when none
// std::int32_t gl_load_texture(const char* path)   load_bitmap, then gl_make_texture; 0 when none
// void gl_delete_texture(unsigned name)            frees a texture; no call for 0 or without a screen
// void gl_sprite(x, y, texture, size, opacity)     upright, top-left corner at (x, y)
// void gl_sprite_rotated(x, y, texture, radius, angle, opacity)   centred, turned clockwise by angle
#include <vrell/gl/gl.h>
