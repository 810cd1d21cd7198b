#include <vrell/runtime/web_events_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

void push(InputState& in, char first, char second = '\0', bool two = false) {
    const char key[2] = {first, second};
    key_queue_push(in.keys, std::string_view(key, two ? 2 : 1));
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
    const std::string_view name(e.key, strnlen(e.key, sizeof e.key));
    const bool shortcut = e.ctrlKey || e.metaKey;
    if (name.size() == 1 && name[0] >= ' ' && name[0] <= '~') {
        push(in, name[0]);
        return shortcut;
    }
    for (const NamedKey& k : CHARACTER_KEYS)
        if (name == k.name) {
            push(in, k.code);
            return shortcut;
        }
    for (const NamedKey& k : EXTENDED_KEYS)
        if (name == k.name) {
            push(in, KEY_EXTENDED, k.code, true);
            return shortcut;
        }
    if (const int f = function_key(name); f >= 0) {
        push(in, KEY_EXTENDED, static_cast<char>(KEY_F1_CODE + f), true);
        return true;
    }
    for (std::string_view m : MODIFIER_KEYS)
        if (name == m) return true;
    push(in, KEY_EXTENDED, '\0', true);
    return shortcut;
}

void web_apply_focus(bool focused, InputState& in) {
    in.active = focused;
    if (!focused) in.buttons = 0;
}

}  // namespace vrell
