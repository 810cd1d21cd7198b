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

// Text typed since the last text_read, in UTF-8, whole characters only.
// Fixed size: once text does not fit, what comes after it is dropped until
// the next read (the newest is lost, as with keys).
struct TextQueue {
    static constexpr int CAPACITY = 256;
    std::array<char, CAPACITY> bytes{};
    int length = 0;
    bool dropping = false;
};

// Appends the well-formed UTF-8 characters of text; malformed bytes are
// skipped. False when anything was dropped.
bool text_queue_push(TextQueue& queue, std::string_view text);

// The length of the well-formed UTF-8 character that text starts with; 0 for
// a malformed one (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF, cut short) or an empty text.
int utf8_char_length(std::string_view text);

// The keys that are down now. A key counts under the string key_read gives
// for it pressed alone, its slot: one byte (0 to 255) or KEY_EXTENDED and a
// code (256 + code). Two keys with the same string (the two Enter keys) are
// counted together, so releasing one leaves the string held.
struct HeldKeys {
    static constexpr int SLOTS = 512;
    std::array<std::uint8_t, SLOTS> count{};
    // The window back end's physical keys that are down (SDL scancodes, all
    // below 512), each as the slot it holds + 1; 0 when up.
    static constexpr int PHYSICAL_KEYS = 512;
    std::array<std::uint16_t, PHYSICAL_KEYS> slot_of_key{};
};

// The slot of a key string, or -1 when it names no key.
int held_key_slot(std::string_view key);

struct InputState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t buttons = 0;  // MOUSE_* bits
    std::int32_t wheel = 0;    // movement since the last read
    bool inside = false;       // pointer within the client area
    bool active = false;       // window has input focus and is not minimised
    KeyQueue keys;
    HeldKeys held;
    std::uint32_t modifiers = 0;  // KEY_MOD_* bits
    TextQueue text;
    // The key queue's slot of the newest printable key press, whose character
    // the text event right behind it may correct to the layout's (-1: none).
    int retype_slot = -1;
};

// Forgets which keys and modifiers are held: their releases will reach
// another window.
void input_release_keys(InputState& in);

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
    // The title of the windows opened from now on (and of the open one).
    std::string title = "Vrell Lib";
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
