// Mouse, keys, clock and text helpers of the runtime core, on the headless
// back end, and the SDL back end's translation of events into that state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "headless_screen.h"
#include <vrell/runtime/backend_internal.h>
#include <vrell/runtime/clock.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/sdl_events_internal.h>

using namespace vrell;

namespace {
// Defaulted equality compares all four fields, so a single EXPECT_EQ checks position, wheel and
// buttons together, and the stream operator below lets a failed check print them as text.
struct Mouse {
    std::int32_t x, y, wheel, buttons;
    bool operator==(const Mouse&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Mouse& m) {
    return out << "(" << m.x << ", " << m.y << ", wheel " << m.wheel << ", buttons " << m.buttons << ")";
}
// The fields start at 0, not -1, so a read that matches FAILED proves that mouse_read wrote all
// four outputs. Reading has a side effect: it takes the wheel movement, so a second call in a test
// sees 0 there.
Mouse read_mouse() {
    Mouse m{0, 0, 0, 0};
    mouse_read(&m.x, &m.y, &m.wheel, &m.buttons);
    return m;
}
// A failed read puts -1 in the wheel and buttons too. That keeps it apart from a good read at 0,0
// with nothing pressed, which is four zeros.
constexpr Mouse FAILED{-1, -1, -1, -1};
}  // namespace

TEST(Mouse, ReadsMinusOneWhenInactiveOutsideOrWithoutAScreen) {
    EXPECT_EQ(read_mouse(), FAILED) << "no runtime";
    HeadlessScreen screen(800, 600);
    headless_set_mouse(10, 20, MOUSE_LEFT | MOUSE_MIDDLE);
    // The literal 5 pins the bit values that programs see: left and middle together must read as
    // 5, whatever the constants are called.
    EXPECT_EQ(read_mouse(), (Mouse{10, 20, 0, 5}));
    // On an 800 by 600 screen the last pixel is 799,599. The points in the loop below start one
    // step past it, at x 800 and y 600, and on the other side at x -1.
    headless_set_mouse(799, 599, 0);
    EXPECT_EQ(read_mouse(), (Mouse{799, 599, 0, 0}));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{800, 5}, {-1, 5}, {5, 600}, {5, -30}, {910, 710}}) {
        headless_set_mouse(x, y, MOUSE_RIGHT);  // a drag beyond the window
        EXPECT_EQ(read_mouse(), FAILED) << x << "," << y;
    }
    headless_set_mouse(10, 20, MOUSE_RIGHT);
    // The flag is cleared by hand while the position stays at 10,20, a point within the window.
    // The failed read therefore comes from the flag alone, not from the coordinates.
    runtime_core().input.inside = false;  // the pointer left the client area
    EXPECT_EQ(read_mouse(), FAILED);
    // Put back before the window goes inactive, so that each failed read has just one cause.
    runtime_core().input.inside = true;
    headless_set_active(false);
    EXPECT_EQ(read_mouse(), FAILED) << "inactive window";
    headless_set_active(true);
    // Position and button survive the inactive spell on the headless back end. The SDL events
    // further down behave differently: there, losing the focus drops the buttons held.
    EXPECT_EQ(read_mouse(), (Mouse{10, 20, 0, MOUSE_RIGHT}));
}

TEST(Mouse, WheelMovementIsReportedOnceAndSetClampsIntoTheWindow) {
    HeadlessScreen screen(800, 600);
    headless_set_mouse(1, 2, 0);
    // The movement is written straight into the shared input state. The first read returns 3 and
    // resets it, so the second read gets 0 while the position stays.
    runtime_core().input.wheel = 3;
    EXPECT_EQ(read_mouse(), (Mouse{1, 2, 3, 0}));
    EXPECT_EQ(read_mouse(), (Mouse{1, 2, 0, 0}));

    // Coordinates are clamped to 0..799 and 0..599 one axis at a time: -5 becomes 0, 9999 becomes
    // 599, INT32_MAX becomes 799 and INT32_MIN becomes 0. Any nonzero visible value shows the
    // pointer, hence the 7.
    struct Case {
        std::int32_t x, y, visible, want_x, want_y;
        bool want_visible;
    };
    for (const Case c : {Case{400, 400, 0, 400, 400, false}, Case{-5, 9999, 1, 0, 599, true},
                         Case{INT32_MAX, INT32_MIN, 7, 799, 0, true}}) {
        mouse_set(c.x, c.y, c.visible);
        // The outputs start at values no case expects, and visible at the opposite of the wanted
        // one, so a headless_pointer that left them alone would fail the checks.
        std::int32_t x = -2, y = -2;
        bool visible = !c.want_visible;
        headless_pointer(&x, &y, &visible);
        EXPECT_EQ(x, c.want_x);
        EXPECT_EQ(y, c.want_y);
        EXPECT_EQ(visible, c.want_visible);
        EXPECT_EQ(read_mouse(), (Mouse{c.want_x, c.want_y, 0, 0}));
    }
}

TEST(Keys, ComeOutOncePerReadInOrderAndOverflowDropsTheNewest) {
    EXPECT_EQ(key_read(), "") << "no runtime";
    HeadlessScreen screen;
    EXPECT_EQ(key_read(), "");
    // A key without a character of its own is a string of two chars, KEY_EXTENDED and then its
    // code. One key_read returns both together.
    const std::string close{KEY_EXTENDED, KEY_CLOSE_CODE};
    const std::string up{KEY_EXTENDED, KEY_UP_CODE};
    // The two rejected strings are pushed between accepted keys. Reading close and then up with
    // nothing between them shows that a rejected push takes no place in the queue.
    headless_push_key("a");
    headless_push_key(close);
    headless_push_key("");     // not a key
    headless_push_key("abc");  // not a key
    headless_push_key(up);
    headless_push_key(std::string(1, KEY_ESCAPE));
    EXPECT_EQ(key_read(), "a");
    EXPECT_EQ(key_read(), close);
    EXPECT_EQ(key_read(), up);
    EXPECT_EQ(key_read(), "\x1b");
    EXPECT_EQ(key_read(), "");

    // The characters run from '0' to 'o' and repeat after 64, so a lost or reordered key shows up
    // as a mismatch. Ten pushes too many must vanish from the end: had the oldest been dropped
    // instead, the first read would give ':' (i = 10) and not '0'.
    for (int i = 0; i < KeyQueue::CAPACITY + 10; ++i) headless_push_key(std::string(1, static_cast<char>('0' + i % 64)));
    for (int i = 0; i < KeyQueue::CAPACITY; ++i) ASSERT_EQ(key_read(), std::string(1, static_cast<char>('0' + i % 64)));
    EXPECT_EQ(key_read(), "");
    headless_push_key("z");  // the queue works again after wrapping round
    EXPECT_EQ(key_read(), "z");
}

TEST(Clock, SleepMovesTheVirtualClockAndTimeOfDayIsZeroPadded) {
    EXPECT_EQ(clock_seconds(), 0.0) << "no runtime";
    HeadlessScreen screen;
    // The headless clock stands still until it is set or slept on, which makes exact checks
    // possible. Sleeping 10 ms adds 0.01 s at once, and a zero or negative sleep must not move it,
    // least of all backwards.
    headless_set_clock(5.0);
    EXPECT_EQ(clock_seconds(), 5.0);
    sleep_ms(10);
    EXPECT_DOUBLE_EQ(clock_seconds(), 5.01);
    sleep_ms(0);
    sleep_ms(-100);
    EXPECT_DOUBLE_EQ(clock_seconds(), 5.01);

    headless_set_time_of_day(7, 5, 9);
    EXPECT_EQ(time_of_day(), "07:05:09");
    headless_set_time_of_day(23, 59, 0);
    EXPECT_EQ(time_of_day(), "23:59:00");
}

TEST(NumberText, IntegralValuesAreTheirDigits) {
    // Negative zero loses its sign, and large whole values are written out in full rather than
    // with an exponent, even at 1e17, far beyond the 32-bit range. The 0.5 row shows that a
    // fraction is kept and not rounded away.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},   {-0.0, "0"},           {7.0, "7"},      {-42.0, "-42"}, {2147483647.0, "2147483647"},
        {1e15, "1000000000000000"},          {-1e17, "-100000000000000000"},   {0.5, "0.5"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

// ---- The SDL back end's event translation, on events made by hand ----

namespace {
// The defaults describe a fresh press with no scancode. That is enough to queue a key, but a key
// without a scancode is not counted as held, so tests of held keys must pass one.
SDL_Event key_event(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint32 type = SDL_KEYDOWN,
                    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat;
    return e;
}
SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}
SDL_Event button_event(Uint32 type, Uint8 button, Sint32 x = 10, Sint32 y = 20) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}
// Empties the ring of a local InputState, which key_read cannot reach because it works on the
// runtime's own state. It takes the slot at head, moves head on modulo CAPACITY and lowers count.
// The keys are joined into one string, so the borders between them are lost.
std::string drain_keys(InputState& in) {
    std::string out;
    while (in.keys.count > 0) {
        const int slot = in.keys.head;
        out.append(in.keys.keys[slot].data(), in.keys.lengths[slot]);
        in.keys.head = (in.keys.head + 1) % KeyQueue::CAPACITY;
        --in.keys.count;
    }
    return out;
}
// The braces build the string from a list of chars, so extended(0) keeps its NUL and is two chars
// long. Going through a C string would cut it off.
std::string extended(char code) { return std::string{KEY_EXTENDED, code}; }
}  // namespace

TEST(SdlEvents, KeysBecomeTheStringsKeyReadReturns) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        std::string key;  // empty: no key press
    };
    // Function keys count up from F1 at 59, so F10 is 59 + 9 = 68 and F12 is 59 + 11 = 70. Rows
    // with extended(0) still expect a press to be queued, unlike the rows with an empty string,
    // which expect none.
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, "a"},
        {SDLK_a, KMOD_LSHIFT, "A"},
        {SDLK_z, KMOD_CAPS, "Z"},
        {SDLK_a, KMOD_RSHIFT | KMOD_CAPS, "a"},  // Shift undoes Caps Lock
        {SDLK_c, KMOD_LCTRL, "c"},
        {SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, "C"},
        // Without a text event behind them (Ctrl held), Shift's character on a US keyboard.
        {SDLK_1, KMOD_LSHIFT, "!"},
        {SDLK_1, KMOD_CAPS, "1"},  // Caps Lock changes letters only
        {SDLK_SLASH, KMOD_RSHIFT, "?"},
        {SDLK_BACKQUOTE, KMOD_LSHIFT, "~"},
        {SDLK_QUOTE, KMOD_LSHIFT, "\""},
        {SDLK_BACKSLASH, KMOD_LSHIFT, "|"},
        {SDLK_SPACE, KMOD_LSHIFT, " "},
        {SDLK_ESCAPE, KMOD_LSHIFT, "\x1b"},
        {SDLK_RETURN, KMOD_NONE, "\r"},
        {SDLK_KP_ENTER, KMOD_NONE, "\r"},
        // The keypad gives its characters whatever Num Lock and Shift say.
        {SDLK_KP_0, KMOD_NUM, "0"},
        {SDLK_KP_5, KMOD_NONE, "5"},
        {SDLK_KP_9, KMOD_LSHIFT, "9"},
        {SDLK_KP_PERIOD, KMOD_NUM, "."},
        {SDLK_KP_DIVIDE, KMOD_NONE, "/"},
        {SDLK_KP_MULTIPLY, KMOD_NONE, "*"},
        {SDLK_KP_MINUS, KMOD_NONE, "-"},
        {SDLK_KP_PLUS, KMOD_NONE, "+"},
        {SDLK_KP_EQUALS, KMOD_NONE, "="},
        {0xE9, KMOD_NONE, extended(0)},  // a layout's own key ('é'): no ASCII character
        {SDLK_BACKSPACE, KMOD_NONE, "\b"},
        {SDLK_TAB, KMOD_NONE, "\t"},
        {SDLK_DELETE, KMOD_NONE, "\x7f"},
        {SDLK_UP, KMOD_NONE, extended(KEY_UP_CODE)},
        {SDLK_DOWN, KMOD_NONE, extended(KEY_DOWN_CODE)},
        {SDLK_LEFT, KMOD_NONE, extended(KEY_LEFT_CODE)},
        {SDLK_RIGHT, KMOD_NONE, extended(KEY_RIGHT_CODE)},
        {SDLK_HOME, KMOD_NONE, extended(KEY_HOME_CODE)},
        {SDLK_END, KMOD_NONE, extended(KEY_END_CODE)},
        {SDLK_PAGEUP, KMOD_NONE, extended(KEY_PAGE_UP_CODE)},
        {SDLK_PAGEDOWN, KMOD_NONE, extended(KEY_PAGE_DOWN_CODE)},
        {SDLK_INSERT, KMOD_NONE, extended(KEY_INSERT_CODE)},
        {SDLK_F1, KMOD_NONE, extended(59)},
        {SDLK_F10, KMOD_NONE, extended(68)},
        {SDLK_F12, KMOD_NONE, extended(70)},
        {SDLK_PRINTSCREEN, KMOD_NONE, extended(0)},  // no code of its own
        {SDLK_LSHIFT, KMOD_LSHIFT, ""},               // modifiers alone press nothing
        {SDLK_RCTRL, KMOD_NONE, ""},
        {SDLK_CAPSLOCK, KMOD_NONE, ""},
    };
    // Each row gets fresh state, so no key or modifier carries over from the row before. No text
    // event follows the key here, which leaves the character to be worked out from the key and its
    // modifiers alone.
    for (const Case& c : cases) {
        InputState in;
        WindowFocus focus;
        EXPECT_EQ(sdl_apply_event(key_event(c.sym, c.mod), in, focus), 0);
        EXPECT_EQ(drain_keys(in), c.key) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
    // A close request, from the window or as a quit event, is a key press.
    InputState in;
    WindowFocus focus;
    sdl_apply_event(window_event(SDL_WINDOWEVENT_CLOSE), in, focus);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    sdl_apply_event(quit, in, focus);
    EXPECT_EQ(drain_keys(in), extended(KEY_CLOSE_CODE) + extended(KEY_CLOSE_CODE));
}

TEST(SdlEvents, ButtonsPointerAndWheel) {
    InputState in;
    WindowFocus focus;
    struct Step {
        SDL_Event event;
        std::int32_t buttons;
    };
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 700;
    motion.motion.y = 500;
    motion.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;
    // The steps share one InputState, so each expected mask builds on the last. Button events set
    // or clear a single bit, while the motion replaces the mask: right and middle become left and
    // middle, with no release of the right button.
    const Step steps[] = {
        {button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), MOUSE_LEFT},
        {button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), MOUSE_LEFT | MOUSE_RIGHT},
        {button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1), MOUSE_LEFT | MOUSE_RIGHT},  // no bit of its own
        {button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), MOUSE_RIGHT},
        {button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE), MOUSE_RIGHT | MOUSE_MIDDLE},
        {motion, MOUSE_LEFT | MOUSE_MIDDLE},  // motion carries the whole mask
    };
    for (const Step& s : steps) {
        sdl_apply_event(s.event, in, focus);
        EXPECT_EQ(in.buttons, s.buttons);
    }
    EXPECT_EQ(in.x, 700);
    EXPECT_EQ(in.y, 500);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 3;
    sdl_apply_event(wheel, in, focus);
    wheel.wheel.y = 1;
    // A flipped wheel reports its movement with the sign reversed, so 1 counts as -1. Movement
    // adds up until it is read: 3 - 1 = 2.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    sdl_apply_event(wheel, in, focus);
    EXPECT_EQ(in.wheel, 2);
}

// Focus, minimising and the pointer leaving, event by event, and the state
// that SDL reports once the window is shown again.
TEST(SdlEvents, FocusMinimiseAndPointerDecideWhetherTheWindowIsActive) {
    // Compared in pairs, these states differ in one flag each: the fourth says whether the pointer
    // is over the window, the third whether it has the focus, the second whether it is minimised.
    constexpr WindowState UNDER_POINTER{true, false, false, true};
    constexpr WindowState POINTER_ELSEWHERE{true, false, false, false};
    constexpr WindowState FOCUSED_ELSEWHERE{true, false, true, false};
    constexpr WindowState STILL_MINIMISED{true, true, false, true};
    struct Case {
        const char* name;
        std::vector<Uint8> events;
        const WindowState* state;  // read after the events, or none
        bool active, inside;
    };
    // The focus is lost on the way and no focus gained event follows, so after these events alone
    // the window counts as inactive. Only the state read afterwards can settle it: having the
    // focus or being under the pointer makes it active, unless it is still minimised.
    const std::vector<Uint8> hide_show = {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED,
                                          SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_RESTORED,
                                          SDL_WINDOWEVENT_SHOWN};
    const Case cases[] = {
        {"entered", {SDL_WINDOWEVENT_ENTER}, nullptr, true, true},
        {"left", {SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_LEAVE}, nullptr, true, false},
        {"focus lost", {SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_FOCUS_LOST}, nullptr, false, true},
        {"focus lost and gained", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, nullptr, true, false},
        {"minimised", {SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_MINIMIZED}, nullptr, false, true},
        {"minimised and restored", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, nullptr, true, false},
        {"hidden and shown, events alone", hide_show, nullptr, false, false},
        {"hidden and shown, under the pointer", hide_show, &UNDER_POINTER, true, true},
        {"hidden and shown, pointer elsewhere", hide_show, &POINTER_ELSEWHERE, false, false},
        {"hidden and shown, SDL has the focus", hide_show, &FOCUSED_ELSEWHERE, true, false},
        {"restored event, still minimised", hide_show, &STILL_MINIMISED, false, true},
        // Focus taken by another window without any hiding: the pointer
        // crossing this one does not take it back.
        {"focus lost, then entered", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_ENTER}, &UNDER_POINTER, false, true},
        // Once a focus event has come after the window was shown again, the
        // window system says who has the focus: the pointer rule ends.
        {"shown, focus gained, then lost, then entered",
         {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST,
          SDL_WINDOWEVENT_ENTER},
         &UNDER_POINTER, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputState in;
        // Every case starts active with a button held, so that going inactive has something to
        // change and something to drop.
        in.active = true;
        in.buttons = MOUSE_LEFT;
        WindowFocus focus;
        int asks = 0;
        // The answers are joined with OR because any event of the sequence may be the one that
        // asks for the window state, and a later event that returns 0 must not hide the request.
        for (Uint8 what : c.events) asks |= sdl_apply_event(window_event(what), in, focus);
        if (c.state != nullptr) {
            EXPECT_TRUE(asks & SDL_EVENT_ASK_STATE) << "the events asked for no state";
            sdl_apply_window_state(*c.state, in, focus);
        }
        EXPECT_EQ(in.active, c.active);
        EXPECT_EQ(in.inside, c.inside);
        // Checked for inactive endings only. A case that ends active may have passed through an
        // inactive spell, as with minimised and restored, so its buttons say nothing certain.
        if (!c.active) {
            EXPECT_EQ(in.buttons, 0) << "buttons held while inactive are dropped";
        }
    }
    InputState in;
    WindowFocus focus;
    EXPECT_EQ(sdl_apply_event(window_event(SDL_WINDOWEVENT_EXPOSED), in, focus), SDL_EVENT_EXPOSED);
    // With no hiding before it, a gained focus speaks for itself, so the event asks for neither a
    // redraw nor the window state.
    EXPECT_EQ(sdl_apply_event(window_event(SDL_WINDOWEVENT_FOCUS_GAINED), in, focus), 0);
}

namespace {
// A negative slot means the string is not a key at all. The count is the number of physical keys
// down that give this string, which is why it is compared with 0 and not treated as a flag.
bool held(const InputState& in, std::string_view key) {
    const int slot = held_key_slot(key);
    return slot >= 0 && in.held.count[slot] > 0;
}
// Built from pointer and length, since the queue may hold NUL characters. It only looks: the text
// stays queued.
std::string queued_text(const InputState& in) { return {in.text.bytes.data(), static_cast<std::size_t>(in.text.length)}; }
SDL_Event motion_event() {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    return e;
}
}  // namespace

// The text event right behind a printable key press says what the layout made
// of the key; key_read then gives that character.
TEST(SdlEvents, TheTextRightBehindAPrintableKeyIsWhatItTyped) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::string keys, text;
    };
    // Text goes to the text queue in full in each row, but it replaces the queued key only if it
    // is one ASCII character directly behind a printable press. So "\xC3\xA9" leaves the key as
    // "e", and with "b" then "c" behind one press the key becomes "b" while the text is "bc".
    const Case cases[] = {
        {"Shift+1", {key_event(SDLK_1, KMOD_LSHIFT), text_event("!")}, "!", "!"},
        {"Shift+2 on a layout with '\"' there", {key_event(SDLK_2, KMOD_LSHIFT), text_event("\"")}, "\"", "\""},
        {"AltGr+q", {key_event(SDLK_q, KMOD_MODE), text_event("@")}, "@", "@"},
        {"keypad decimal comma", {key_event(SDLK_KP_PERIOD, KMOD_NUM), text_event(",")}, ",", ","},
        {"a non-ASCII character", {key_event(SDLK_e), text_event("\xC3\xA9")}, "e", "\xC3\xA9"},
        {"two characters", {key_event(SDLK_a), text_event("xy")}, "a", "xy"},
        {"behind Enter", {key_event(SDLK_RETURN), text_event("x")}, "\r", "x"},
        {"behind an arrow", {key_event(SDLK_LEFT), text_event("x")}, extended(KEY_LEFT_CODE), "x"},
        {"not right behind", {key_event(SDLK_a), motion_event(), text_event("b")}, "a", "b"},
        {"only the first text", {key_event(SDLK_a), text_event("b"), text_event("c")}, "b", "bc"},
        {"the newest press only", {key_event(SDLK_x), key_event(SDLK_2, KMOD_LSHIFT), text_event("\"")}, "x\"", "\""},
        {"text of its own (an input method)", {text_event("\xE2\x82\xAC")}, "", "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputState in;
        WindowFocus focus;
        for (const SDL_Event& e : c.events) sdl_apply_event(e, in, focus);
        EXPECT_EQ(drain_keys(in), c.keys);
        EXPECT_EQ(queued_text(in), c.text);
    }

    // A press the full queue dropped is not retyped into the newest one kept,
    // nor is a press that key_read has taken.
    InputState in;
    WindowFocus focus;
    for (int i = 0; i < KeyQueue::CAPACITY; ++i) sdl_apply_event(key_event(SDLK_x), in, focus);
    // The queue is full, so this press is dropped and the last slot still holds an "x". Were the
    // text below matched to the newest slot without regard to that, the final "x" would turn into
    // "b".
    sdl_apply_event(key_event(SDLK_a), in, focus);
    sdl_apply_event(text_event("b"), in, focus);
    EXPECT_EQ(drain_keys(in), std::string(KeyQueue::CAPACITY, 'x'));
    sdl_apply_event(key_event(SDLK_a), in, focus);
    // Draining changes only head and count, as reading would. The text that follows must therefore
    // see from the queue itself that its press is gone, and must not put a key back.
    drain_keys(in);
    sdl_apply_event(text_event("b"), in, focus);
    EXPECT_EQ(in.keys.count, 0);
}

TEST(SdlEvents, HeldKeysFollowEachPhysicalKeyAndModifiersFollowTheEvents) {
    InputState in;
    in.active = true;
    WindowFocus focus;
    const std::string left = extended(KEY_LEFT_CODE);
    auto down = [&](SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        sdl_apply_event(key_event(sym, mod, SDL_KEYDOWN, code, repeat), in, focus);
    };
    auto up = [&](SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
        sdl_apply_event(key_event(sym, mod, SDL_KEYUP, code), in, focus);
    };

    down(SDLK_LEFT, SDL_SCANCODE_LEFT);
    // Had the repeat been counted as a second key down, the single release below would leave the
    // count at 1 and the arrow held for good.
    down(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 1);  // auto-repeat: still one key down
    EXPECT_TRUE(held(in, left));
    up(SDLK_LEFT, SDL_SCANCODE_LEFT);
    EXPECT_FALSE(held(in, left));
    EXPECT_EQ(drain_keys(in), left + left) << "repeats are presses";

    // Both Enter keys give "\r": it stays held while either is down.
    down(SDLK_RETURN, SDL_SCANCODE_RETURN);
    // The count for "\r" goes 1, 2, 1, 0 over these two presses and two releases, so the key is
    // held until the last of them.
    down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER);
    up(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(held(in, "\r"));
    up(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER);
    EXPECT_FALSE(held(in, "\r"));
    // If this stray release took the count to -1, the next press would only bring it back to 0 and
    // Enter would not read as held.
    up(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER);  // a release without a press changes nothing
    down(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(held(in, "\r"));
    up(SDLK_RETURN, SDL_SCANCODE_RETURN);

    // A key counts under its string alone, whatever the modifiers; a key with
    // no scancode is not held. Modifiers are what each event says.
    struct Step {
        SDL_Keycode sym;
        SDL_Scancode code;
        Uint16 mod;
        std::uint32_t modifiers;
    };
    // Modifiers are replaced by what each event carries, not gathered from presses and releases.
    // Hence the last row expects 0, although none of the earlier modifier keys was released. Caps
    // Lock and Num Lock are left out of the result.
    const Step steps[] = {
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, KEY_MOD_SHIFT},
        {SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT | KMOD_CAPS | KMOD_NUM, KEY_MOD_SHIFT},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_LSHIFT | KMOD_RCTRL, KEY_MOD_SHIFT | KEY_MOD_CTRL},
        {SDLK_RALT, SDL_SCANCODE_RALT, KMOD_LSHIFT | KMOD_RCTRL | KMOD_RALT,
         KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_LSHIFT | KMOD_RCTRL | KMOD_RALT | KMOD_LGUI,
         KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT | KEY_MOD_SUPER},
        {SDLK_MODE, SDL_SCANCODE_MODE, KMOD_MODE, 0},  // AltGr of its own is none of them
    };
    for (const Step& s : steps) {
        down(s.sym, s.code, s.mod);
        EXPECT_EQ(in.modifiers, s.modifiers) << SDL_GetKeyName(s.sym);
    }
    // The key went down with Shift, yet it is held under "a". Counting it under "A" would leave it
    // stuck if Shift were released before the letter.
    EXPECT_TRUE(held(in, "a"));
    EXPECT_FALSE(held(in, "A"));
    // A release sets the modifiers too: this event carries right Ctrl alone, so the result goes
    // from 0 to Ctrl.
    up(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_RCTRL);
    EXPECT_EQ(in.modifiers, KEY_MOD_CTRL);
    down(SDLK_b, SDL_SCANCODE_UNKNOWN);
    EXPECT_FALSE(held(in, "b"));

    // Keys released while the window has no input reach another window.
    sdl_apply_event(window_event(SDL_WINDOWEVENT_FOCUS_LOST), in, focus);
    EXPECT_FALSE(held(in, "a"));
    EXPECT_EQ(in.modifiers, 0u);
    sdl_apply_event(window_event(SDL_WINDOWEVENT_FOCUS_GAINED), in, focus);
    // No release of this key was seen before the focus went. The press counts only if losing the
    // focus also forgot that the physical key was down, not just the count for its string.
    down(SDLK_a, SDL_SCANCODE_A);
    EXPECT_TRUE(held(in, "a")) << "the key is counted again after the focus came back";
}

TEST(TextQueue, KeepsWholeWellFormedCharactersAndDropsTheNewestWhenFull) {
    struct Case {
        const char* name;
        std::string in, kept;
    };
    // The overlong rows encode "/" in more bytes than it needs, "\xED\xA0\x80" would be U+D800 and
    // "\xF4\x90\x80\x80" would be U+110000. After a broken sequence reading resumes at the next
    // usable byte, so the "a" that cuts one short is kept. Literals are split before "a" and "b"
    // because those letters would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80" "b", "ab"},
        {"overlong slash", "\xC0\xAF" "a", "a"},
        {"overlong three bytes", "\xE0\x80\xAF", ""},
        {"surrogate", "\xED\xA0\x80", ""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", ""},
        {"cut short by ASCII", "\xF0\x9F\x98" "a", "a"},
        {"cut short by the end", "a\xE2\x82", "a"},
        {"no lead byte of that kind", "\xF8\x88\x80\x80\x80" "b", "b"},
        {"NUL is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        TextQueue q;
        // The push returns true only if nothing was dropped, so the expected result is whether
        // input and kept text are equal.
        EXPECT_EQ(text_queue_push(q, c.in), c.in == c.kept) << c.name;
        EXPECT_EQ(std::string(q.bytes.data(), static_cast<std::size_t>(q.length)), c.kept) << c.name;
    }

    const std::string euro = "\xE2\x82\xAC";
    TextQueue q;
    EXPECT_TRUE(text_queue_push(q, std::string(TextQueue::CAPACITY - 3, 'a') + euro)) << "fits exactly";
    EXPECT_EQ(q.length, TextQueue::CAPACITY);

    q = TextQueue{};
    // Two bytes stay free. The euro sign needs three and is refused whole. The "b" would fit, but
    // taking it would leave an unseen gap in the text, so the queue must remember the drop and
    // refuse it as well.
    text_queue_push(q, std::string(TextQueue::CAPACITY - 2, 'a'));
    EXPECT_FALSE(text_queue_push(q, euro)) << "never part of a character";
    EXPECT_FALSE(text_queue_push(q, "b")) << "nothing after a dropped character";
    EXPECT_EQ(std::string(q.bytes.data(), static_cast<std::size_t>(q.length)),
              std::string(TextQueue::CAPACITY - 2, 'a'));
}

TEST(Keys, HeadlessScriptsDownsUpsModifiersAndText) {
    EXPECT_FALSE(key_held("a")) << "no runtime";
    EXPECT_EQ(key_modifiers(), 0u);
    EXPECT_EQ(text_read(), "");
    HeadlessScreen screen;
    const std::string left = extended(KEY_LEFT_CODE);
    headless_key_down(left);
    headless_key_down("a");
    headless_key_down("abc");  // not a key
    EXPECT_TRUE(key_held(left));
    EXPECT_TRUE(key_held("a"));
    // "A" shows that case matters, and the right arrow that both chars of an extended key are
    // compared, as it shares its first one with the left arrow that is down. The empty string and
    // "abc" are not keys and must simply read as not held.
    for (const std::string& not_held : {std::string("A"), std::string("b"), extended(KEY_RIGHT_CODE),
                                        std::string(), std::string("abc")})
        EXPECT_FALSE(key_held(not_held)) << not_held;
    EXPECT_EQ(key_read(), left) << "a key down is a press";
    EXPECT_EQ(key_read(), "a");
    EXPECT_EQ(key_read(), "");
    headless_key_up(left);
    EXPECT_FALSE(key_held(left));
    EXPECT_TRUE(key_held("a"));

    // The 0x100 bit belongs to none of the modifiers and must be masked off before a program sees
    // it.
    headless_set_modifiers(KEY_MOD_SHIFT | KEY_MOD_SUPER | 0x100);
    EXPECT_EQ(key_modifiers(), KEY_MOD_SHIFT | KEY_MOD_SUPER);

    // Two pushes come out as one read. The byte 0xFF cannot occur in UTF-8, so it is dropped while
    // the "llo" behind it is kept.
    headless_push_text("h\xC3\xA9");
    headless_push_text("\xFF" "llo");
    EXPECT_EQ(text_read(), "h\xC3\xA9llo");
    EXPECT_EQ(text_read(), "") << "read once";

    // "a" has not been released and the modifiers are still set, so both results below come from
    // the window being inactive.
    headless_set_active(false);
    EXPECT_FALSE(key_held("a"));
    EXPECT_EQ(key_modifiers(), 0u);
}
