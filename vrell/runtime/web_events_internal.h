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

// A key went down (or repeats): pushes its key string, as the window back
// end makes it for the same key (the character typed where it is one in
// ASCII, the keypad's characters whatever Num Lock says, Escape, Enter,
// Backspace, Tab and Delete as their codes, arrows, Home, End, Page Up and
// Down, Insert and F1 to F12 as two-byte keys, any other key as the
// character on its place or KEY_EXTENDED, 0; modifiers alone give nothing),
// holds it, takes the modifiers and adds what it types to the text. Returns
// whether the page should leave the key alone (the browser's own shortcuts:
// function keys, keys with Ctrl or Meta, modifiers).
bool web_apply_key(const EmscriptenKeyboardEvent& e, InputState& in);

// A key went up: it is no longer held; the modifiers are taken.
void web_apply_key_up(const EmscriptenKeyboardEvent& e, InputState& in);

// The page gained or lost the input focus; buttons and keys released while
// it had none reached someone else.
void web_apply_focus(bool focused, InputState& in);

}  // namespace vrell
