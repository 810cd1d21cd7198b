// Internal: what a back end (the SDL2 window, the page's canvas in a browser,
// or the headless twin) provides to the runtime core. Not part of the public
// interface.
#pragma once

#include <cstdint>
#include <string>

#include <vrell/runtime/color.h>
#include <vrell/runtime/core_internal.h>

namespace vrell {

struct Backend {
    const char* name;
    bool (*start)(std::string& why);
    void (*shutdown)();
    // Opens the window (or its stand-in) for a width x height frame buffer.
    bool (*open)(std::int32_t width, std::int32_t height, std::int32_t flags, std::string& why);
    void (*close)();
    // Memory of the open window's own that can hold a width x height frame
    // buffer (pitch width * 4) and be shown as it stands, or nullptr. It stays
    // valid until close, unless the back end calls frame_take_back first.
    Color* (*lend_frame)(std::int32_t width, std::int32_t height);
    // Presents the frame buffer (width x height Color words, pitch width * 4),
    // of which rows first_row to last_row changed since the last present: the
    // window shows it promptly, whatever the program does next. Called as the
    // program finishes a frame; it draws nothing during the call.
    void (*present)(const Color* pixels, std::int32_t width, std::int32_t height, std::int32_t first_row,
                    std::int32_t last_row);
    // Swaps the buffers of an OpenGL screen.
    void (*swap)();
    // Turns pending window-system events into input state.
    void (*pump)();
    void (*set_mouse)(std::int32_t x, std::int32_t y, bool cursor_visible);
    double (*clock)();
    void (*sleep)(std::int32_t ms);
    void (*local_time)(int* hours, int* minutes, int* seconds);
    void (*desktop_size)(std::int32_t* width, std::int32_t* height);
    const char* (*driver)();
    // The open window's title, UTF-8.
    void (*title)(const char* utf8);
    // Switches the open window to desktop fullscreen and back.
    void (*fullscreen)(bool on);
};

extern const Backend HEADLESS_BACKEND;
#if defined(__EMSCRIPTEN__)
// In a browser the window is the page's canvas.
extern const Backend WEB_BACKEND;
inline const Backend& WINDOW_BACKEND = WEB_BACKEND;
#else
extern const Backend SDL_BACKEND;
inline const Backend& WINDOW_BACKEND = SDL_BACKEND;
#endif

}  // namespace vrell
