// Mouse and keyboard, as the program sees them: read operations only.
//
// Keys come three ways: as presses (key_read, for menus and commands), as the
// state of the keys held now (key_held, key_modifiers, for movement: a held
// key moves at the program's pace, not at the system's auto-repeat), and as
// typed text (text_read, for entering words in any layout and script).
//
// Key presses wait in a queue of 64 until key_read takes them, oldest first.
// When it is full, new presses are dropped (the newest are lost, as with a
// keyboard buffer): a program that reads one key a frame and is sent hundreds
// of keys a second can lose a key that matters, an Escape among them. Held
// keys auto-repeat into the queue as the system's keyboard settings say.
//
// The mouse reads as -1 while the window is inactive (another window has the
// input focus), minimised or hidden, or the pointer is outside it. Once the
// window is shown again under the pointer it takes the mouse at once, even
// where no window manager (or one that gives focus by pointer) ever says
// that it has the focus again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// character for an ordinary key; KEY_EXTENDED followed by a key code for an
// extended key (arrows, function keys, ...). A request to close the window
// arrives as KEY_EXTENDED, KEY_CLOSE_CODE.
//
// An ordinary key gives the character it types with Shift and Caps Lock
// where that is one ASCII character ('a', 'A', '1', '!', and on other layouts
// what they put on the key, AltGr included), and otherwise the character on
// the key: with Ctrl held no character is typed, so Ctrl+C gives 'c' and
// Ctrl+Shift+1 gives '!' (Shift's character on a US keyboard). The keypad's
// keys give their digits, '.', '/', '*', '-', '+' and '=', whatever Num Lock
// says. Escape is 27, Enter and the keypad's Enter 13, Backspace 8, Tab 9,
// Delete 127. A key that types a character beyond ASCII gives the character
// on the key (the French 'é' key gives '2', AltGr+e gives 'e'), or
// KEY_EXTENDED, 0 when that is no ASCII one either: its text comes through
// text_read.
std::string key_read();

// Whether the key is down now. key is the string key_read gives for the key
// pressed alone: "a" (never "A"), "1", " ", "\x1b", "\r", or KEY_EXTENDED
// followed by a code (KEY_LEFT_CODE, ...). Keys that give the same string
// count as one: "\r" is held while either Enter is, "5" while either 5 is.
// Modifier keys are read with key_modifiers. Nothing is held while the window
// is inactive: keys released there reach another window.
bool key_held(std::string_view key);

// The modifier keys held now, either side, or-ed: KEY_MOD_SHIFT, KEY_MOD_CTRL,
// KEY_MOD_ALT and KEY_MOD_SUPER (the Windows or Command key). AltGr counts as
// Alt where the system reports it as the right Alt key (X11 does); as a mode
// switch key of its own it is none of them.
inline constexpr std::uint32_t KEY_MOD_SHIFT = 1;
inline constexpr std::uint32_t KEY_MOD_CTRL = 2;
inline constexpr std::uint32_t KEY_MOD_ALT = 4;
inline constexpr std::uint32_t KEY_MOD_SUPER = 8;
std::uint32_t key_modifiers();

// The text typed since the last call, in UTF-8, as the keyboard layout and
// the system's input method make it (Shift, AltGr, dead keys, composed
// characters); empty when none. Keys that type nothing (arrows, Enter, Ctrl
// with a letter) add nothing. Up to 256 bytes wait between two calls; once
// text does not fit, the rest is dropped until the next call (the newest is
// lost, as with key presses), never part of a character.
std::string text_read();

}  // namespace vrell
