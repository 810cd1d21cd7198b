// Internal: the state the runtime's modules share, one record for the whole
// process. Not part of the public interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vrell/runtime/color.h>

namespace vrell {

struct Backend;

// Key presses waiting for key_read, oldest first. Fixed size: keys beyond it
// are dropped, newest first, as a keyboard buffer does.
struct KeyQueue {
    static constexpr int CAPACITY = 64;
    std::array<std::array<char, 2>, CAPACITY> keys{};
    std::array<std::uint8_t, CAPACITY> lengths{};
    int head = 0;
    int count = 0;
};

// Appends a key string of one or two bytes; false when it was dropped.
bool key_queue_push(KeyQueue& queue, std::string_view key);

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
    // Where the frame buffer is: memory the back end lends (the window's own,
    // so presenting copies nothing) or, failing that, owned_frame.
    Color* frame = nullptr;
    std::unique_ptr<Color[]> owned_frame;
    int lock_depth = 0;
    // The rows the unlocks within the outermost lock named (none while
    // changed_first > changed_last).
    std::int32_t changed_first = 0;
    std::int32_t changed_last = -1;
    std::string error;
    InputState input;
};

RuntimeCore& runtime_core();

// Moves the frame buffer, every pixel as it is, out of memory the back end
// lent into owned_frame, where it stays. The back end calls it before the
// lent memory goes away.
void frame_take_back();

// The key queue of the running runtime.
void input_push_key(std::string_view key);
// Forgets pointer, buttons and keys; keeps whether the window is active.
void input_clear();

}  // namespace vrell
