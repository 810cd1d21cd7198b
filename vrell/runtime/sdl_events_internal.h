// Internal: how one SDL event changes the runtime's input, as a function of
// the event and the state alone (no SDL call), so that it can be tested
// with events made by hand.
#pragma once

#include <SDL2/SDL_events.h>

#include <vrell/runtime/core_internal.h>

namespace vrell {

// What the window system has said about the window's focus.
struct WindowFocus {
    // A newly shown window normally has the focus; without a window manager
    // no focus event ever arrives, so it is assumed until told otherwise.
    bool focused = true;
    bool minimised = false;
    // Hidden or minimised since the last focus-gained event. Without a window
    // manager, or with one that gives focus by pointer, none comes after the
    // window is shown again: the pointer over the window then stands for it.
    bool awaiting_focus = false;
};

// What sdl_apply_event asks of the back end, or-ed.
inline constexpr int SDL_EVENT_EXPOSED = 1;     // show the window's contents again
inline constexpr int SDL_EVENT_ASK_STATE = 2;   // read the window's state (WindowState) and apply it

// Applies event e to the input state: pointer, buttons (MOUSE_* bits), wheel,
// key presses (pushed to in.keys as key_read returns them), held keys and
// modifiers, typed text, whether the pointer is inside and whether the window
// is active. Returns SDL_EVENT_* bits.
int sdl_apply_event(const SDL_Event& e, InputState& in, WindowFocus& focus);

// The window's state as SDL holds it, read after the events of a pump.
struct WindowState {
    bool shown = true;         // mapped: no SDL_WINDOW_HIDDEN
    bool minimised = false;    // SDL_WINDOW_MINIMIZED
    bool input_focus = false;  // SDL_WINDOW_INPUT_FOCUS, or the keyboard focus is the window
    bool pointer_in = false;   // the mouse focus is the window
};

// Takes the window's state instead of waiting for one more event: SDL's
// input focus counts, and so, while awaiting_focus, does a shown, not
// minimised window under the pointer (it has the input, as the X server
// sees it, when no window manager says otherwise).
void sdl_apply_window_state(const WindowState& state, InputState& in, WindowFocus& focus);

}  // namespace vrell
