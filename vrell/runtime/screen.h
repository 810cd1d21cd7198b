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
#include <string_view>

#include <vrell/runtime/color.h>

namespace vrell {

// Screen-mode flags.
inline constexpr std::int32_t SCREEN_ALPHA = 1;       // alpha-aware primitives
inline constexpr std::int32_t SCREEN_OPENGL = 2;      // a window with an OpenGL context
inline constexpr std::int32_t SCREEN_RESIZABLE = 4;   // the user may resize the window
inline constexpr std::int32_t SCREEN_FULLSCREEN = 8;  // desktop fullscreen from the start
// OpenGL screens: gl_flip (screen_flip) waits for the display's refresh where
// the driver can (a swap interval of 1); where it cannot, or without a display
// that has one (a virtual X server), it returns at once, as without the flag.
inline constexpr std::int32_t SCREEN_VSYNC = 16;

// A resizable or fullscreen window keeps the frame buffer at the size it was
// opened with and shows it scaled to fit: by the largest whole factor that
// fits, or, when not even the frame's own size fits, by the largest factor
// that does, nearest-neighbour, centred on black. Mouse positions are given
// in frame-buffer pixels; outside the picture they read as outside the
// window. (An OpenGL screen's viewport is fitted the same way; what lies
// around it takes gl_clear's colour.) Any other window shows the frame 1:1 at
// its top-left corner, whatever size the window system gives it.

// Opens the screen: width x height at depth bits per pixel (only 32 is
// supported), pages (0 means one), flags, refresh (0 means the default).
// Returns false, with the reason in runtime_error(), when the mode cannot be
// set: a size of 0 or less, another depth, no display. An open screen is
// closed first.
bool screen_open(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t pages,
                 std::int32_t flags, std::int32_t refresh);

// Closes the window and frees the frame buffer. Safe without a screen.
void screen_close();

// Sets the title of the open window and of those opened later ("Vrell Lib"
// until set), UTF-8; a NUL byte ends it. Safe without a screen.
void screen_title(std::string_view utf8);

// Switches the open window to desktop fullscreen (on) or back to a window of
// its former size; the frame buffer keeps its size and is shown to fit, as
// above. Does nothing without a window.
void screen_fullscreen(bool on);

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
