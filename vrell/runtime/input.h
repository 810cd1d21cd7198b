// Mouse and keyboard, as the program sees them: read operations only.
//
// Key presses wait in a queue of 64 until key_read takes them, oldest first.
// When it is full, new presses are dropped (the newest are lost, as with a
// keyboard buffer): a program that reads one key a frame and is sent hundreds
// of keys a second can lose a key that matters, an Escape among them.
//
// The mouse reads as -1 while the window is inactive (another window has the
// input focus), minimised or hidden, or the pointer is outside it. Once the
// window is shown again under the pointer it takes the mouse at once, even
// where no window manager (or one that gives focus by pointer) ever says
// that it has the focus again.
#pragma once

#include <cstdint>
#include <string>

namespace vrell {

inline constexpr std::int32_t MOUSE_LEFT = 1;
inline constexpr std::int32_t MOUSE_RIGHT = 2;
inline constexpr std::int32_t MOUSE_MIDDLE = 4;

// Window coordinates of the pointer and the held buttons (MOUSE_* or-ed), and
// the wheel movement since the last read. All four are -1 while the window is
// inactive or minimised or the pointer is outside its client area (a drag that
// leaves the window included).
void mouse_read(std::int32_t* x, std::int32_t* y, std::int32_t* wheel, std::int32_t* buttons);

// Moves the pointer to (x, y), clamped into the window, and shows the cursor
// over the window when cursor_visible is non-zero, hides it otherwise.
void mouse_set(std::int32_t x, std::int32_t y, std::int32_t cursor_visible);

// Key strings returned by key_read.
inline constexpr char KEY_ESCAPE = 27;
inline constexpr char KEY_EXTENDED = '\xFF';  // first byte of a two-byte key
inline constexpr char KEY_CLOSE_CODE = 'k';   // second byte of a window close request

// Second bytes of the other extended keys (PC keyboard scan codes). F1 to F12
// are KEY_F1_CODE + 0 to 11. A key without a code of its own gives 0; modifier
// keys alone give no key press.
inline constexpr char KEY_F1_CODE = 59;
inline constexpr char KEY_HOME_CODE = 71;
inline constexpr char KEY_UP_CODE = 72;
inline constexpr char KEY_PAGE_UP_CODE = 73;
inline constexpr char KEY_LEFT_CODE = 75;
inline constexpr char KEY_RIGHT_CODE = 77;
inline constexpr char KEY_END_CODE = 79;
inline constexpr char KEY_DOWN_CODE = 80;
inline constexpr char KEY_PAGE_DOWN_CODE = 81;
inline constexpr char KEY_INSERT_CODE = 82;

// The next pending key press, consumed: empty when there is none; one
// character for an ordinary key (Escape 27, Enter 13, Backspace 8, Tab 9,
// Delete 127, letters upper case with Shift or Caps Lock); KEY_EXTENDED followed by a key code for an
// extended key (arrows, function keys, ...). A request to close the window
// arrives as KEY_EXTENDED, KEY_CLOSE_CODE.
std::string key_read();

}  // namespace vrell
