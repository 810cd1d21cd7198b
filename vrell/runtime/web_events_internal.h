// Internal: how one page event changes the runtime's input, as a function of
// the event and the state alone (no call into the page), so that it can be
// tested with events made by hand. Not part of the public interface.
#pragma once

#include <cstdint>

#include <emscripten/html5.h>

#include <vrell/runtime/core_internal.h>

namespace vrell {

// Where the canvas lies on the page, in the CSS pixels that the events'
// client coordinates count, and how many frame-buffer pixels it shows.
struct CanvasPlace {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::int32_t pixels_wide = 0;
    std::int32_t pixels_high = 0;
};

// The frame-buffer pixel under a point in client coordinates. A point off
// the canvas gives a pixel outside 0 to pixels_wide - 1 (or pixels_high - 1).
void web_canvas_pixel(const CanvasPlace& place, double client_x, double client_y, std::int32_t* x,
                      std::int32_t* y);

// Applies a mouse event of the given EMSCRIPTEN_EVENT_* type (mouse down on
// the canvas; up and move anywhere on the page; enter and leave the canvas)
// to the pointer, the buttons (MOUSE_* bits) and whether the pointer is
// inside the canvas.
void web_apply_mouse(int type, const EmscriptenMouseEvent& e, const CanvasPlace& place, InputState& in);

// Adds one wheel step: away from the user (the page scrolling up) is +1.
void web_apply_wheel(const EmscriptenWheelEvent& e, InputState& in);

// Pushes the key string of a key press, as the window back end makes it for
// the same key: ASCII characters as typed, Escape, Enter, Backspace, Tab and
// Delete as their codes, arrows, Home, End, Page Up and Down, Insert and F1 to
// F12 as two-byte keys, any other key as KEY_EXTENDED, 0; modifiers alone give
// nothing. Returns whether the page should leave the key alone (the browser's
// own shortcuts: function keys, and keys with Ctrl or Meta held).
bool web_apply_key(const EmscriptenKeyboardEvent& e, InputState& in);

// The page gained or lost the input focus; buttons released while it had none
// reached someone else.
void web_apply_focus(bool focused, InputState& in);

}  // namespace vrell
