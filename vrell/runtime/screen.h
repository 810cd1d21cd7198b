// The screen: one window and its 32-bit frame buffer, owned by the runtime.
//
// The frame buffer is an array of Color words, pitch width * 4, drawn into by
// the primitives and by direct writes alike. It reaches the window when the
// outermost lock is released (screen_unlock), so a frame drawn under the lock
// is never shown half-done. Window-system calls belong on the thread that
// created the window, so a window shows the released frame when that thread
// next sleeps or takes in events (sleep_ms, mouse_read, key_read), and never
// while a lock is held: a frame loop's window update overlaps its sleep, as a
// presenting thread's would. Frames released in between are shown once, as
// the latest.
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

// Locks nest. The frame is presented when the outermost lock is released (in
// a window: shown at the next sleep or input read, as above);
// first_row and last_row name the changed rows (-1, -1: the whole screen).
void screen_lock();
void screen_unlock(std::int32_t first_row = -1, std::int32_t last_row = -1);
bool screen_locked();

// Page flip: swaps the OpenGL buffers of an OpenGL screen, presents the frame
// buffer of a software one (in a window: shown at the next sleep or input
// read, as above), does nothing without a screen.
void screen_flip();

}  // namespace vrell
