#include <vrell/runtime/web_events_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

#include <vrell/runtime/input.h>

namespace vrell {

namespace {

// The page numbers the buttons left 0, middle 1, right 2; its held-buttons
// mask (left 1, right 2, middle 4) is the runtime's own.
std::int32_t button_bit(unsigned short button) {
    switch (button) {
        case 0: return MOUSE_LEFT;
        case 1: return MOUSE_MIDDLE;
        case 2: return MOUSE_RIGHT;
        default: return 0;
    }
}

constexpr std::int32_t BUTTON_MASK = MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE;

std::int32_t axis_pixel(double client, double start, double css_length, std::int32_t pixels) {
    const double scale = css_length > 0.0 ? pixels / css_length : 1.0;
    const double p = std::floor((client - start) * scale);
    // Far off the canvas is simply outside.
    return static_cast<std::int32_t>(std::clamp(p, -1.0e9, 1.0e9));
}

struct NamedKey {
    std::string_view name;
    char code;
};

// Keys the page names that read as one character.
constexpr NamedKey CHARACTER_KEYS[] = {
    {"Escape", KEY_ESCAPE}, {"Enter", '\r'}, {"Backspace", '\b'}, {"Tab", '\t'}, {"Delete", '\x7f'},
};

// Keys that read as KEY_EXTENDED followed by a code.
constexpr NamedKey EXTENDED_KEYS[] = {
    {"ArrowUp", KEY_UP_CODE},     {"ArrowDown", KEY_DOWN_CODE},     {"ArrowLeft", KEY_LEFT_CODE},
    {"ArrowRight", KEY_RIGHT_CODE}, {"Home", KEY_HOME_CODE},        {"End", KEY_END_CODE},
    {"PageUp", KEY_PAGE_UP_CODE}, {"PageDown", KEY_PAGE_DOWN_CODE}, {"Insert", KEY_INSERT_CODE},
};

// Keys that give no key press of their own.
constexpr std::string_view MODIFIER_KEYS[] = {
    "Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "CapsLock", "NumLock",
    "ScrollLock", "Fn", "FnLock", "Symbol", "SymbolLock",
};

// The keypad's keys by their place, which give their characters whatever
// Num Lock says.
constexpr NamedKey KEYPAD_KEYS[] = {
    {"Numpad0", '0'}, {"Numpad1", '1'}, {"Numpad2", '2'}, {"Numpad3", '3'}, {"Numpad4", '4'},
    {"Numpad5", '5'}, {"Numpad6", '6'}, {"Numpad7", '7'}, {"Numpad8", '8'}, {"Numpad9", '9'},
    {"NumpadDecimal", '.'}, {"NumpadDivide", '/'}, {"NumpadMultiply", '*'}, {"NumpadSubtract", '-'},
    {"NumpadAdd", '+'}, {"NumpadEqual", '='}, {"NumpadEnter", '\r'},
};

// The character on a key of the main block by its place (a US keyboard's),
// for a key whose own character is none in ASCII.
constexpr NamedKey PLACE_KEYS[] = {
    {"Minus", '-'},  {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'}, {"Backslash", '\\'},
    {"Semicolon", ';'}, {"Quote", '\''}, {"Comma", ','},       {"Period", '.'},       {"Slash", '/'},
    {"Backquote", '`'}, {"Space", ' '},
};

template <std::size_t N>
char find(const NamedKey (&keys)[N], std::string_view name) {
    for (const NamedKey& k : keys)
        if (k.name == name) return k.code;
    return 0;
}

// F1 to F12 as 0 to 11, or -1.
int function_key(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return -1;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 ? n - 1 : -1;
}

// The character on the key at a place of the main block ("KeyA" 'a',
// "Digit2" '2', "Comma" ','), or 0.
char place_char(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5];
    return find(PLACE_KEYS, code);
}

// A key string of one or two bytes; length 0 for no key.
struct KeyString {
    char bytes[2] = {0, 0};
    int length = 0;
    std::string_view view() const { return {bytes, static_cast<std::size_t>(length)}; }
};
KeyString one(char c) { return {{c, 0}, 1}; }
KeyString extended(char code) { return {{KEY_EXTENDED, code}, 2}; }

bool printable_ascii(std::string_view key) { return key.size() == 1 && key[0] >= ' ' && key[0] <= '~'; }

// What key_read gives for the key pressed alone: keypad, named keys, else
// the character on the key's place, else its own lower-case character.
KeyString key_alone(std::string_view key, std::string_view code) {
    if (const char c = find(KEYPAD_KEYS, code)) return one(c);
    if (const char c = find(CHARACTER_KEYS, key)) return one(c);
    if (const char c = find(EXTENDED_KEYS, key)) return extended(c);
    if (const int f = function_key(key); f >= 0) return extended(static_cast<char>(KEY_F1_CODE + f));
    for (std::string_view m : MODIFIER_KEYS)
        if (key == m) return {};
    if (const char c = place_char(code)) return one(c);
    if (printable_ascii(key)) return one(key[0] >= 'A' && key[0] <= 'Z' ? static_cast<char>(key[0] - 'A' + 'a') : key[0]);
    return extended(0);
}

// What the key types for key_read: the page's own character where it is one
// in ASCII (Shift, Caps Lock and the layout applied), the keypad's whatever
// Num Lock says, else what the key gives alone.
KeyString key_typed(std::string_view key, std::string_view code, const KeyString& alone) {
    if (find(KEYPAD_KEYS, code) != 0) return alone;
    if (alone.length == 1 && printable_ascii(key)) return one(key[0]);
    return alone;
}

// The page's physical keys as numbers for the held-key table: the place of
// the code in this list, + 1; 0 for a code not in it.
int physical_key(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return 1 + (code[3] - 'A');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return 27 + (code[5] - '0');
    constexpr std::string_view OTHERS[] = {
        "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Comma", "Period",
        "Slash", "Backquote", "Space", "Escape", "Enter", "Backspace", "Tab", "Delete", "ArrowUp", "ArrowDown",
        "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown", "Insert", "F1", "F2", "F3", "F4", "F5",
        "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
        "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadDecimal", "NumpadDivide",
        "NumpadMultiply", "NumpadSubtract", "NumpadAdd", "NumpadEqual", "NumpadEnter", "IntlBackslash",
        "IntlRo", "IntlYen", "PrintScreen", "Pause", "ContextMenu",
    };
    for (std::size_t i = 0; i < std::size(OTHERS); ++i)
        if (code == OTHERS[i]) return 37 + static_cast<int>(i);
    return 0;
}

std::uint32_t modifier_bits(const EmscriptenKeyboardEvent& e) {
    std::uint32_t bits = 0;
    if (e.shiftKey) bits |= KEY_MOD_SHIFT;
    if (e.ctrlKey) bits |= KEY_MOD_CTRL;
    if (e.altKey) bits |= KEY_MOD_ALT;
    if (e.metaKey) bits |= KEY_MOD_SUPER;
    return bits;
}

std::string_view field(const char (&text)[EM_HTML5_SHORT_STRING_LEN_BYTES]) {
    return std::string_view(text, strnlen(text, sizeof text));
}

}  // namespace

void web_canvas_pixel(const CanvasPlace& place, double client_x, double client_y, std::int32_t* x,
                      std::int32_t* y) {
    *x = axis_pixel(client_x, place.left, place.width, place.pixels_wide);
    *y = axis_pixel(client_y, place.top, place.height, place.pixels_high);
}

void web_apply_mouse(int type, const EmscriptenMouseEvent& e, const CanvasPlace& place, InputState& in) {
    web_canvas_pixel(place, static_cast<double>(e.clientX), static_cast<double>(e.clientY), &in.x, &in.y);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            // A press on the canvas: the pointer is on it, even where it
            // has not moved since the page loaded (no enter event yet).
            in.buttons |= button_bit(e.button);
            in.inside = true;
            break;
        case EMSCRIPTEN_EVENT_MOUSEUP: in.buttons &= ~button_bit(e.button); break;
        case EMSCRIPTEN_EVENT_MOUSEMOVE: in.buttons = e.buttons & BUTTON_MASK; break;
        case EMSCRIPTEN_EVENT_MOUSEENTER: in.inside = true; break;
        case EMSCRIPTEN_EVENT_MOUSELEAVE: in.inside = false; break;
        default: break;
    }
}

void web_apply_wheel(const EmscriptenWheelEvent& e, InputState& in) {
    const int step = e.deltaY < 0.0 ? 1 : e.deltaY > 0.0 ? -1 : 0;
    if (step > 0 && in.wheel == std::numeric_limits<std::int32_t>::max()) return;
    if (step < 0 && in.wheel == std::numeric_limits<std::int32_t>::min()) return;
    in.wheel += step;
}

bool web_apply_key(const EmscriptenKeyboardEvent& e, InputState& in) {
    const std::string_view key = field(e.key);
    const std::string_view code = field(e.code);
    in.modifiers = modifier_bits(e);
    const KeyString alone = key_alone(key, code);
    const bool shortcut = e.ctrlKey || e.metaKey;
    if (alone.length == 0) return true;
    // Each physical key is held once, however often it repeats.
    const int physical = physical_key(code);
    const int slot = held_key_slot(alone.view());
    if (physical > 0 && physical < HeldKeys::PHYSICAL_KEYS && in.held.slot_of_key[physical] == 0 && slot >= 0) {
        in.held.slot_of_key[physical] = static_cast<std::uint16_t>(slot + 1);
        if (in.held.count[slot] < 255) ++in.held.count[slot];
    }
    key_queue_push(in.keys, key_typed(key, code, alone).view());
    // What the key types, in any script; Ctrl or Meta types nothing.
    if (!shortcut && !key.empty() && static_cast<std::size_t>(utf8_char_length(key)) == key.size())
        text_queue_push(in.text, key);
    return shortcut || function_key(key) >= 0;
}

void web_apply_key_up(const EmscriptenKeyboardEvent& e, InputState& in) {
    in.modifiers = modifier_bits(e);
    const int physical = physical_key(field(e.code));
    if (physical <= 0 || physical >= HeldKeys::PHYSICAL_KEYS || in.held.slot_of_key[physical] == 0) return;
    const int slot = in.held.slot_of_key[physical] - 1;
    in.held.slot_of_key[physical] = 0;
    if (in.held.count[slot] > 0) --in.held.count[slot];
}

void web_apply_focus(bool focused, InputState& in) {
    in.active = focused;
    if (focused) return;
    in.buttons = 0;
    input_release_keys(in);
}

}  // namespace vrell
