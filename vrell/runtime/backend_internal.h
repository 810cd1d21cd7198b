// Internal: what a back end (the SDL2 window or the headless twin) provides to
// the runtime core, and the state the core shares with it. Not part of the
// public interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/color.h"

struct Backend {
    const char* name;
    bool (*start)(std::string& why);
    void (*shutdown)();
    // Opens the window (or its stand-in) for a width x height frame buffer.
    bool (*open)(std::int32_t width, std::int32_t height, std::int32_t flags, std::string& why);
    void (*close)();
    // Shows the frame buffer (width x height Color words, pitch width * 4).
    void (*present)(const Color* pixels, std::int32_t width, std::int32_t height);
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
};

extern const Backend HEADLESS_BACKEND;
extern const Backend SDL_BACKEND;

// Key presses waiting for key_read, oldest first. Fixed size: keys beyond it
// are dropped, as a keyboard buffer does.
struct KeyQueue {
    static constexpr int CAPACITY = 64;
    std::array<std::array<char, 2>, CAPACITY> keys{};
    std::array<std::uint8_t, CAPACITY> lengths{};
    int head = 0;
    int count = 0;
};

struct InputState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t buttons = 0;  // MOUSE_* bits
    std::int32_t wheel = 0;    // movement since the last read
    bool inside = false;       // pointer within the client area
    bool active = false;       // window has input focus and is not minimised
    KeyQueue keys;
};

struct RuntimeCore {
    const Backend* backend = nullptr;
    bool started = false;
    bool open = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t flags = 0;
    std::unique_ptr<Color[]> frame;
    int lock_depth = 0;
    std::string error;
    InputState input;
};

RuntimeCore& runtime_core();

void input_push_key(std::string_view key);
void input_clear();
