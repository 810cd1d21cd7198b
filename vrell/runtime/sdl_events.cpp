/*
 * Turns SDL events into the runtime's input state: pointer position, button mask, wheel total,
 * queued keys and whether the window is active. sdl_apply_event handles pointer and key events
 * itself and passes window events on to window_event, whose returned bits ask the caller for a
 * repaint or a state read. The caller answers SDL_EVENT_ASK_STATE with sdl_apply_window_state,
 * which settles focus where events alone leave it open. Both paths share WindowFocus between calls
 * and finish in update_active, so in.active follows from the focus flags.
 */
#include <vrell/runtime/sdl_events_internal.h>

#include <algorithm>
#include <limits>
#include <string_view>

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

void key_down(const SDL_Keysym& key, InputState& in) {
    const SDL_Keycode sym = key.sym;
    // The keypad's Enter has a keycode far above 127, so without this case it would be queued as
    // an extended key with code 0.
    if (sym == SDLK_KP_ENTER) {
        key_queue_push(in.keys, "\r");
        return;
    }
    if (sym >= 1 && sym <= 127) {
        char c = static_cast<char>(sym);
        // SDL names letter keys by their lower-case letter.
        const bool shifted = ((key.mod & KMOD_SHIFT) != 0) != ((key.mod & KMOD_CAPS) != 0);
        // Shift and Caps Lock cancel out: either one alone turns 'a' into 'A', both together leave
        // 'a'.
        if (shifted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        key_queue_push(in.keys, std::string_view(&c, 1));
        return;
    }
    const int code = extended_code(sym);
    // Tested before the cast below, which would turn -1 into an ordinary byte and queue it.
    if (code < 0) return;
    const char two[2] = {KEY_EXTENDED, static_cast<char>(code)};
    key_queue_push(in.keys, std::string_view(two, 2));
}

// A request to close the window is a key press; the program decides.
void push_close(InputState& in) {
    const char two[2] = {KEY_EXTENDED, KEY_CLOSE_CODE};
    key_queue_push(in.keys, std::string_view(two, 2));
}

void update_active(InputState& in, const WindowFocus& focus) {
    in.active = focus.focused && !focus.minimised;
    // Buttons released while the window had no input reach someone else.
    if (!in.active) in.buttons = 0;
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
    switch (e.type) {
        case SDL_MOUSEMOTION:
            in.x = e.motion.x;
            in.y = e.motion.y;
            // Replaces the mask instead of adjusting it, so a press or release that was missed is
            // put right by the next motion.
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
            // 64 bits hold both the negated step and the sum; a wheel at 2147483647 turned one
            // step up stays there instead of overflowing.
            const std::int64_t step =
                e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -std::int64_t{e.wheel.y} : e.wheel.y;
            in.wheel = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                in.wheel + step, std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max()));
            break;
        }
        case SDL_KEYDOWN: key_down(e.key.keysym, in); break;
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
