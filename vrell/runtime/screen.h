// The screen: one window and its 32-bit frame buffer, owned by the runtime.
//
// The frame buffer is an array of Color words, pitch width * 4, drawn into by
// the primitives and by direct writes alike. It reaches the window when the
// outermost lock is released (screen_unlock) or the screen is flipped, so a
// frame drawn under the lock is never shown half-done. A window shows a
// released frame within a few milliseconds, whatever the program does next:
// on X11 a presenting thread of the runtime's own sends it to the window
// while the program goes on (the release copies the changed rows, about
// 50 us for a whole 800 x 600 frame); elsewhere the release shows it before
// it returns. Frames released faster than the window takes them are shown
// as the latest.
#pragma once

#include <cstdint>

#include <vrell/runtime/color.h>

namespace vrell {

// Screen-mode flags.
inline constexpr std::int32_t SCREEN_ALPHA = 1;   // alpha-aware primitives
inline constexpr std::int32_t SCREEN_OPENGL = 2;  // a window with an OpenGL context

// Opens the screen: width x height at depth bits per pixel (only 32 is
// supported), pages (0 means one), flags, refresh (0 means the default).
// Returns false, with the reason in runtime_error(), when the mode cannot be
// set: a size of 0 or less, another depth, no display. An open screen is
// closed first.
bool screen_open(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t pages,
                 std::int32_t flags, std::int32_t refresh);

// Closes the window and frees the frame buffer. Safe without a screen.
void screen_close();

struct ScreenInfo {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bits_per_pixel;
    std::int32_t bytes_per_pixel;
    std::int32_t pitch;
    std::int32_t refresh_rate;
    const char* driver;
};

// The open screen's description. Without a screen: the desktop's size (0 x 0
// when there is none), 0 bits and bytes per pixel, pitch 0, driver "none".
ScreenInfo screen_info();

// The top-left pixel of the frame buffer, or nullptr when no software screen
// is open. In a window it is the window's own memory where the layout allows
// (so presenting copies nothing); should the window system resize the window,
// the frame moves, every pixel kept, while mouse_read or key_read takes in
// the window's events. Ask again after those rather than keep the address.
Color* screen_pixels();

// True when the open screen was opened with SCREEN_ALPHA.
bool screen_alpha_aware();

// True while a screen opened with SCREEN_OPENGL is open: its OpenGL context
// (a window's, or the headless back end's offscreen one) is current on the
// thread that opened it. OpenGL calls are safe exactly then.
bool screen_opengl();

// Locks nest. The frame is presented when the outermost lock is released, and
// only then; first_row and last_row name the rows changed under the lock
// (-1, -1, or any range that does not start on the screen: the whole screen;
// one that ends below it, down to the last row). The rows every unlock of a
// frame names count, the inner ones' too.
void screen_lock();
void screen_unlock(std::int32_t first_row = -1, std::int32_t last_row = -1);
bool screen_locked();

// Page flip: swaps the OpenGL buffers of an OpenGL screen, presents the whole
// frame buffer of a software one (inside a lock too: the program says the
// frame is done), does nothing without a screen.
void screen_flip();

}  // namespace vrell
