#include <vrell/runtime/sdl_events_internal.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include <vrell/runtime/input.h>

namespace vrell {

namespace {

// SDL numbers the buttons left 1, middle 2, right 3; the runtime's mask is
// left 1, right 2, middle 4.
std::int32_t button_bit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MOUSE_LEFT;
        case SDL_BUTTON_RIGHT: return MOUSE_RIGHT;
        case SDL_BUTTON_MIDDLE: return MOUSE_MIDDLE;
        // Other buttons give 0, so the press's or and the release's and-not leave the mask as it
        // was.
        default: return 0;
    }
}

// Translates a whole SDL state at once: left and middle held are 1 + 2 = 3 there and become 1 + 4
// = 5 here.
std::int32_t button_mask(Uint32 state) {
    std::int32_t mask = 0;
    if (state & SDL_BUTTON_LMASK) mask |= MOUSE_LEFT;
    if (state & SDL_BUTTON_RMASK) mask |= MOUSE_RIGHT;
    if (state & SDL_BUTTON_MMASK) mask |= MOUSE_MIDDLE;
    return mask;
}

// Second byte of an extended key; 0 for a key without a code of its own.
// Modifier keys on their own give no key press at all (-1).
int extended_code(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_UP: return KEY_UP_CODE;
        case SDLK_DOWN: return KEY_DOWN_CODE;
        case SDLK_LEFT: return KEY_LEFT_CODE;
        case SDLK_RIGHT: return KEY_RIGHT_CODE;
        case SDLK_HOME: return KEY_HOME_CODE;
        case SDLK_END: return KEY_END_CODE;
        case SDLK_PAGEUP: return KEY_PAGE_UP_CODE;
        case SDLK_PAGEDOWN: return KEY_PAGE_DOWN_CODE;
        case SDLK_INSERT: return KEY_INSERT_CODE;
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
        case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK: case SDLK_MODE:
            return -1;
        default:
            // SDL's codes for F1 to F12 are consecutive, so F3 gives KEY_F1_CODE + 2.
            if (sym >= SDLK_F1 && sym <= SDLK_F12) return KEY_F1_CODE + (sym - SDLK_F1);
            return 0;
    }
}

// The character of a keypad key, whatever Num Lock says; 0 for other keys.
char keypad_char(SDL_Keycode sym) {
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<char>('1' + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_KP_0: return '0';
        case SDLK_KP_PERIOD: return '.';
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        case SDLK_KP_EQUALS: return '=';
        case SDLK_KP_ENTER: return '\r';
        default: return 0;
    }
}

// A key string of one or two bytes; length 0 for no key.
struct KeyString {
    std::array<char, 2> bytes{};
    int length = 0;
    std::string_view view() const { return {bytes.data(), static_cast<std::size_t>(length)}; }
    bool printable() const { return length == 1 && bytes[0] >= ' ' && bytes[0] <= '~'; }
};

// What key_read gives for the key pressed alone. SDL names a key by the
// character it types unshifted (letters lower case).
KeyString key_alone(SDL_Keycode sym) {
    if (const char c = keypad_char(sym)) return {{c, 0}, 1};
    if (sym >= 1 && sym <= 127) return {{static_cast<char>(sym), 0}, 1};
    const int code = extended_code(sym);
    if (code < 0) return {};
    return {{KEY_EXTENDED, static_cast<char>(code)}, 2};
}

// Shift's character on a US keyboard: what a key types with Shift when the
// window system sends no text for it (Ctrl held).
char us_shifted(char c) {
    constexpr std::string_view PLAIN = "1234567890-=[]\\;',./`";
    constexpr std::string_view SHIFTED = "!@#$%^&*()_+{}|:\"<>?~";
    static_assert(PLAIN.size() == SHIFTED.size());
    const std::size_t at = PLAIN.find(c);
    return at == std::string_view::npos ? c : SHIFTED[at];
}

// The character a printable key types with the modifiers of mod, before the
// text event behind it says what the layout made of it.
char typed_char(char alone, SDL_Keycode sym, Uint16 mod) {
    if (keypad_char(sym) != 0) return alone;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    if (alone >= 'a' && alone <= 'z')
        return shift != ((mod & KMOD_CAPS) != 0) ? static_cast<char>(alone - 'a' + 'A') : alone;
    return shift ? us_shifted(alone) : alone;
}

std::uint32_t modifier_bits(Uint16 mod) {
    std::uint32_t bits = 0;
    if (mod & KMOD_SHIFT) bits |= KEY_MOD_SHIFT;
    if (mod & KMOD_CTRL) bits |= KEY_MOD_CTRL;
    if (mod & KMOD_ALT) bits |= KEY_MOD_ALT;
    if (mod & KMOD_GUI) bits |= KEY_MOD_SUPER;
    return bits;
}

// A physical key went down or up: the held count of its string follows.
// Each physical key counts once, however often it repeats.
void hold_key(HeldKeys& held, SDL_Scancode key, int slot) {
    if (key <= SDL_SCANCODE_UNKNOWN || key >= HeldKeys::PHYSICAL_KEYS || held.slot_of_key[key] != 0) return;
    held.slot_of_key[key] = static_cast<std::uint16_t>(slot + 1);
    if (held.count[slot] < 255) ++held.count[slot];
}
void release_key(HeldKeys& held, SDL_Scancode key) {
    if (key <= SDL_SCANCODE_UNKNOWN || key >= HeldKeys::PHYSICAL_KEYS || held.slot_of_key[key] == 0) return;
    const int slot = held.slot_of_key[key] - 1;
    held.slot_of_key[key] = 0;
    if (held.count[slot] > 0) --held.count[slot];
}

void key_down(const SDL_KeyboardEvent& e, InputState& in) {
    in.modifiers = modifier_bits(e.keysym.mod);
    const KeyString alone = key_alone(e.keysym.sym);
    if (alone.length == 0) return;
    if (e.repeat == 0) hold_key(in.held, e.keysym.scancode, held_key_slot(alone.view()));
    KeyString typed = alone;
    if (alone.printable()) typed.bytes[0] = typed_char(alone.bytes[0], e.keysym.sym, e.keysym.mod);
    if (!key_queue_push(in.keys, typed.view()) || !alone.printable()) return;
    in.retype_slot = (in.keys.head + in.keys.count - 1) % KeyQueue::CAPACITY;
}

void key_up(const SDL_KeyboardEvent& e, InputState& in) {
    in.modifiers = modifier_bits(e.keysym.mod);
    release_key(in.held, e.keysym.scancode);
}

// Text from the layout and the input method. One ASCII character right
// behind a printable key press is what that key typed: the press takes it,
// so key_read gives the layout's '"' for Shift+2 where the layout has it.
void text_input(const SDL_TextInputEvent& e, int retype_slot, InputState& in) {
    const std::string_view text(e.text, strnlen(e.text, sizeof e.text));
    text_queue_push(in.text, text);
    const KeyQueue& q = in.keys;
    const bool newest = q.count > 0 && retype_slot == (q.head + q.count - 1) % KeyQueue::CAPACITY;
    if (newest && text.size() == 1 && text[0] >= ' ' && text[0] <= '~') in.keys.keys[retype_slot][0] = text[0];
}

// A request to close the window is a key press; the program decides.
void push_close(InputState& in) {
    const char two[2] = {KEY_EXTENDED, KEY_CLOSE_CODE};
    key_queue_push(in.keys, std::string_view(two, 2));
}

void update_active(InputState& in, const WindowFocus& focus) {
    in.active = focus.focused && !focus.minimised;
    // Buttons and keys released while the window had no input reach someone
    // else.
    if (!in.active) {
        in.buttons = 0;
        input_release_keys(in);
    }
}

int window_event(const SDL_WindowEvent& e, InputState& in, WindowFocus& focus) {
    int result = 0;
    switch (e.event) {
        case SDL_WINDOWEVENT_ENTER:
            in.inside = true;
            result = SDL_EVENT_ASK_STATE;
            break;
        case SDL_WINDOWEVENT_LEAVE: in.inside = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focus.focused = true;
            focus.awaiting_focus = false;
            break;
        // Leaves awaiting_focus alone: after a plain loss of focus, the pointer over the window
        // does not bring it back.
        case SDL_WINDOWEVENT_FOCUS_LOST: focus.focused = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: case SDL_WINDOWEVENT_HIDDEN:
            focus.minimised = true;
            // Outlives the restore, until a focus-gained event or a state read with input focus
            // clears it.
            focus.awaiting_focus = true;
            break;
        case SDL_WINDOWEVENT_RESTORED: case SDL_WINDOWEVENT_MAXIMIZED: case SDL_WINDOWEVENT_SHOWN:
            focus.minimised = false;
            // The focus-gained event that should follow may never come.
            result = SDL_EVENT_ASK_STATE;
            break;
        case SDL_WINDOWEVENT_CLOSE: push_close(in); break;
        case SDL_WINDOWEVENT_EXPOSED: result = SDL_EVENT_EXPOSED; break;
        default: break;
    }
    update_active(in, focus);
    return result;
}

}  // namespace

int sdl_apply_event(const SDL_Event& e, InputState& in, WindowFocus& focus) {
    // Only the event right behind a key press may retype it.
    const int retype_slot = std::exchange(in.retype_slot, -1);
    switch (e.type) {
        case SDL_MOUSEMOTION:
            in.x = e.motion.x;
            in.y = e.motion.y;
            in.buttons = button_mask(e.motion.state);
            break;
        case SDL_MOUSEBUTTONDOWN:
            in.x = e.button.x;
            in.y = e.button.y;
            in.buttons |= button_bit(e.button.button);
            break;
        case SDL_MOUSEBUTTONUP:
            in.x = e.button.x;
            in.y = e.button.y;
            in.buttons &= ~button_bit(e.button.button);
            break;
        case SDL_MOUSEWHEEL: {
            const std::int64_t step =
                e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -std::int64_t{e.wheel.y} : e.wheel.y;
            in.wheel = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                in.wheel + step, std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max()));
            break;
        }
        case SDL_KEYDOWN: key_down(e.key, in); break;
        case SDL_KEYUP: key_up(e.key, in); break;
        case SDL_TEXTINPUT: text_input(e.text, retype_slot, in); break;
        case SDL_WINDOWEVENT: return window_event(e.window, in, focus);
        case SDL_QUIT: push_close(in); break;
        default: break;
    }
    return 0;
}

void sdl_apply_window_state(const WindowState& state, InputState& in, WindowFocus& focus) {
    focus.minimised = !state.shown || state.minimised;
    if (focus.minimised) focus.awaiting_focus = true;
    in.inside = state.pointer_in;
    // Missing input focus does not clear focused here; that is left to the focus-lost event.
    if (state.input_focus) {
        focus.focused = true;
        focus.awaiting_focus = false;
    } else if (focus.awaiting_focus && in.inside && !focus.minimised) {
        // Example: minimised, then restored under the pointer with no focus event: awaiting_focus
        // is still set, so the window becomes active.
        focus.focused = true;
    }
    update_active(in, focus);
}

}  // namespace vrell
