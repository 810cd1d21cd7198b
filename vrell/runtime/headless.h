// The headless back end: a memory frame buffer with no window, a virtual clock
// that only sleeps (and tests) move, and input that the caller supplies. Tests,
// benchmarks and screenshot tools run whole frames on it.
//
// Programs select it with VRELL_HEADLESS in the environment:
//   VRELL_HEADLESS=N           headless, and an Escape key is queued after the
//     (1 to 2147483647)        N-th presented frame (so the demo draws N frames)
//   VRELL_HEADLESS=on          headless with no Escape: the program runs until
//                              it ends by itself
//   unset, 0 (00, ...) or off  the window back end
// N is plain decimal digits, leading zeros allowed. Any other value is
// reported in one line on stderr: an empty one then means the window, a
// larger N or any other word headless with no Escape.
#pragma once

#include <cstdint>
#include <string_view>

namespace vrell {

// Use the headless back end from the next runtime_start on.
void headless_select();

// Virtual clock, in seconds. sleep_ms advances it.
void headless_set_clock(double seconds);

// Pointer position and buttons for the next mouse reads. A position outside
// the screen reads as -1 for all four values, as does an inactive window.
// Making the window inactive releases every held key and modifier, as a
// window losing the focus does.
void headless_set_mouse(std::int32_t x, std::int32_t y, std::int32_t buttons);
void headless_set_active(bool active);

// Last position given by mouse_set and the cursor visibility asked for.
void headless_pointer(std::int32_t* x, std::int32_t* y, bool* cursor_visible);

// Queues a key string, as key_read will return it.
void headless_push_key(std::string_view key);

// A key goes down or up, as in a window. key is the string key_held takes
// (one byte, or KEY_EXTENDED and a code; anything else is ignored). A key
// down is also a press: it queues key as headless_push_key does.
void headless_key_down(std::string_view key);
void headless_key_up(std::string_view key);

// The modifiers key_modifiers reads from now on (KEY_MOD_* bits; others are
// ignored).
void headless_set_modifiers(std::uint32_t modifiers);

// Text typed, as text_read will return it: well-formed UTF-8 is kept, up to
// text_read's bound; malformed bytes are dropped.
void headless_push_text(std::string_view utf8);

// Fixed local time of day (default 12:34:56).
void headless_set_time_of_day(int hours, int minutes, int seconds);

// Frames presented since the screen was opened.
std::int64_t headless_present_count();

}  // namespace vrell
