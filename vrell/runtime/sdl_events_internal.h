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
};

// Applies event e to the input state: pointer, buttons (MOUSE_* bits), wheel,
// keys (pushed to in.keys as key_read returns them), whether the pointer is
// inside and whether the window is active. Returns true when the window's
// contents must be shown again (it was exposed).
bool sdl_apply_event(const SDL_Event& e, InputState& in, WindowFocus& focus);

}  // namespace vrell
