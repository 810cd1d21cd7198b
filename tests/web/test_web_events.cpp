// The browser back end's translation of page events into the runtime's
// input, on events made by hand: the same key strings as the window back
// end, pointer positions in canvas pixels, buttons, wheel and focus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vrell/runtime/input.h>
#include <vrell/runtime/web_events_internal.h>

using namespace vrell;

namespace {

// Takes the oldest press straight out of the ring and gives the string the key reader would see.
// The head moves one slot and wraps at CAPACITY, and the count drops by one. An empty queue is
// left as it was and gives "(none)", so a test can tell no press from a press without a code.
std::string pop(InputState& in) {
    KeyQueue& q = in.keys;
    if (q.count == 0) return "(none)";
    const int slot = q.head;
    q.head = (q.head + 1) % KeyQueue::CAPACITY;
    --q.count;
    // The stored length is needed because an extended key may hold a zero byte, as ext(0) does,
    // and a plain C string would end there.
    return std::string(q.keys[slot].data(), q.lengths[slot]);
}

// The braces zero the whole event, so copying at most size - 1 characters leaves both names ended
// by a zero, and the fields not set here read as 0 or false.
EmscriptenKeyboardEvent key_event(const char* key, const char* code, bool ctrl = false, bool shift = false) {
    EmscriptenKeyboardEvent e{};
    std::strncpy(e.key, key, sizeof e.key - 1);
    std::strncpy(e.code, code, sizeof e.code - 1);
    e.ctrlKey = ctrl;
    e.shiftKey = shift;
    return e;
}

// Braces, not parentheses, make this a string of two characters: the extended mark, then the code.
// It is two long even when the code is 0.
std::string ext(char code) { return std::string{KEY_EXTENDED, code}; }

// Takes all the text typed so far and resets the queue, so the next call gives only what was typed
// in between.
std::string text(InputState& in) {
    std::string t(in.text.bytes.data(), static_cast<std::size_t>(in.text.length));
    in.text = TextQueue{};
    return t;
}

// One key press on the page and what must come of it. The expected press is a std::string so that
// the zero byte of ext(0) counts in the comparison, and left_to_page is compared with what
// web_apply_key returns.
struct KeyCase {
    const char* key;   // the page's name for what the key types
    const char* code;  // the page's name for the key's place
    bool ctrl;
    std::string expected;  // "(none)" when the key gives no press
    bool left_to_page;
};

// The table holds both sides of the choice between key and code. A keypad place wins over the
// key's name, so "ArrowUp" at Numpad8 gives "8", while elsewhere a typed ASCII character wins over
// the place, so "!" at Digit1 stays "!". A key with neither still gives a press, ext(0), but a
// modifier or lock key gives none.
TEST(WebKeys, EachPageKeyReadsAsTheWindowBackEndReadsIt) {
    const KeyCase cases[] = {
        {"a", "KeyA", false, "a", false},
        {"A", "KeyA", false, "A", false},  // the page applies Shift and Caps Lock
        {"1", "Digit1", false, "1", false},
        {"!", "Digit1", false, "!", false},
        {" ", "Space", false, " ", false},
        {"~", "Backquote", false, "~", false},
        {"\"", "Digit2", false, "\"", false},  // another layout's Shift+2
        {"c", "KeyC", true, "c", true},  // Ctrl+C is a plain 'c', and the page keeps its shortcut
        {"!", "Digit1", true, "!", true},
        {"\xc3\xa9", "Digit2", false, "2", false},  // a key typing beyond ASCII: the character on the key
        {"\xc3\xa9", "", false, ext(0), false},
        {"Dead", "BracketLeft", false, "[", false},
        {"Dead", "", false, ext(0), false},
        {"ArrowUp", "Numpad8", false, "8", false},  // the keypad, whatever Num Lock says
        {"8", "Numpad8", false, "8", false},
        {"Clear", "Numpad5", false, "5", false},
        {"Delete", "NumpadDecimal", false, ".", false},
        {"+", "NumpadAdd", false, "+", false},
        {"Enter", "NumpadEnter", false, "\r", false},
        {"Escape", "Escape", false, "\x1b", false},
        {"Enter", "Enter", false, "\r", false},
        {"Backspace", "Backspace", false, "\b", false},
        {"Tab", "Tab", false, "\t", false},
        {"Delete", "Delete", false, "\x7f", false},
        {"ArrowUp", "ArrowUp", false, ext(KEY_UP_CODE), false},
        {"ArrowDown", "ArrowDown", false, ext(KEY_DOWN_CODE), false},
        {"ArrowLeft", "ArrowLeft", false, ext(KEY_LEFT_CODE), false},
        {"ArrowRight", "ArrowRight", false, ext(KEY_RIGHT_CODE), false},
        {"Home", "Home", false, ext(KEY_HOME_CODE), false},
        {"End", "End", false, ext(KEY_END_CODE), false},
        {"PageUp", "PageUp", false, ext(KEY_PAGE_UP_CODE), false},
        {"PageDown", "PageDown", false, ext(KEY_PAGE_DOWN_CODE), false},
        {"Insert", "Insert", false, ext(KEY_INSERT_CODE), false},
        {"F1", "F1", false, ext(KEY_F1_CODE), true},
        {"F10", "F10", false, ext(static_cast<char>(KEY_F1_CODE + 9)), true},
        {"F12", "F12", false, ext(static_cast<char>(KEY_F1_CODE + 11)), true},
        {"F13", "F13", false, ext(0), false},  // beyond F12: a key without a code
        {"PrintScreen", "PrintScreen", false, ext(0), false},
        {"", "", false, ext(0), false},
        {"Shift", "ShiftLeft", false, "(none)", true},
        {"Control", "ControlRight", false, "(none)", true},
        {"Alt", "AltLeft", false, "(none)", true},
        {"AltGraph", "AltRight", false, "(none)", true},
        {"Meta", "MetaLeft", false, "(none)", true},
        {"CapsLock", "CapsLock", false, "(none)", true},
        {"NumLock", "NumLock", false, "(none)", true},
    };
    for (const KeyCase& k : cases) {
        // A fresh state for each case, since no key is released here and held keys or queued
        // presses would carry over into the next one.
        InputState in;
        const bool left = web_apply_key(key_event(k.key, k.code, k.ctrl), in);
        EXPECT_EQ(pop(in), k.expected) << "key \"" << k.key << "\" at " << k.code;
        // With the one press popped, nothing may be left: a key never queues two.
        EXPECT_EQ(in.keys.count, 0) << "key \"" << k.key << "\" at " << k.code;
        EXPECT_EQ(left, k.left_to_page) << "key \"" << k.key << "\" at " << k.code;
    }
}

TEST(WebKeys, HeldKeysCountEachPlaceOnceUnderTheStringTheyGiveAlone) {
    InputState in;
    // Looks the count up at each call through the reference to in, so the same lambda shows the
    // state after every later event.
    const auto held = [&](std::string_view key) { return in.held.count[static_cast<std::size_t>(held_key_slot(key))]; };
    web_apply_key(key_event("a", "KeyA"), in);
    web_apply_key(key_event("A", "KeyA", false, true), in);  // a repeat, with Shift now
    EXPECT_EQ(held("a"), 1);
    EXPECT_EQ(held("A"), 0);  // held keys go by the key alone
    EXPECT_EQ(in.modifiers, KEY_MOD_SHIFT);
    // Two places that give the same string share one count: Enter and NumpadEnter both give "\r",
    // so it goes to 2, and one release brings it to 1.
    web_apply_key(key_event("Enter", "Enter"), in);
    web_apply_key(key_event("Enter", "NumpadEnter"), in);
    EXPECT_EQ(held("\r"), 2);
    web_apply_key_up(key_event("Enter", "Enter"), in);
    EXPECT_EQ(held("\r"), 1);  // the other Enter still holds it
    // The modifiers are taken from each event's own flags, releases included, so this release
    // leaves exactly Ctrl set.
    web_apply_key_up(key_event("a", "KeyA", true), in);
    EXPECT_EQ(held("a"), 0);
    EXPECT_EQ(in.modifiers, KEY_MOD_CTRL);
    web_apply_key_up(key_event("a", "KeyA"), in);  // a second release changes nothing
    EXPECT_EQ(held("a"), 0);
    // At the loss of focus two keys are still down, this arrow and the keypad's Enter, and both
    // counts must fall to 0 without a release.
    web_apply_key(key_event("ArrowLeft", "ArrowLeft"), in);
    EXPECT_EQ(held(ext(KEY_LEFT_CODE)), 1);
    web_apply_focus(false, in);  // releases reach another page now
    EXPECT_EQ(held(ext(KEY_LEFT_CODE)), 0);
    EXPECT_EQ(held("\r"), 0);
    EXPECT_EQ(in.modifiers, 0u);
}

TEST(WebKeys, TypedTextIsWhatTheKeysType) {
    InputState in;
    // All four come from one place with no release between them, so the text must follow the key's
    // name and a repeat must type too. The é goes in as its two UTF-8 bytes.
    for (const char* key : {"h", "\xc3\xa9", " ", "!"}) web_apply_key(key_event(key, "KeyH"), in);
    EXPECT_EQ(text(in), "h\xc3\xa9 !");
    web_apply_key(key_event("c", "KeyC", true), in);  // Ctrl types nothing
    for (const char* key : {"Enter", "ArrowUp", "Shift", "Dead", "F1"}) web_apply_key(key_event(key, key), in);
    EXPECT_EQ(text(in), "");
}

// Repeats of one held key fill the queue, then Escape finds no room. Popping CAPACITY times "a"
// shows that the older presses kept their places and none was overwritten.
TEST(WebKeys, AFullQueueDropsTheNewestPresses) {
    InputState in;
    for (int i = 0; i < KeyQueue::CAPACITY; ++i) web_apply_key(key_event("a", "KeyA"), in);
    web_apply_key(key_event("Escape", "Escape"), in);
    EXPECT_EQ(in.keys.count, KeyQueue::CAPACITY);
    for (int i = 0; i < KeyQueue::CAPACITY; ++i) ASSERT_EQ(pop(in), "a");
}

// button is the one that changed and buttons the mask of those held after the event. Only the
// client point is set, so the position has to be worked out from it and the canvas place.
EmscriptenMouseEvent mouse_event(long client_x, long client_y, unsigned short button = 0,
                                 unsigned short buttons = 0) {
    EmscriptenMouseEvent e{};
    e.clientX = client_x;
    e.clientY = client_y;
    e.button = button;
    e.buttons = buttons;
    return e;
}

// A pixel is the distance from the canvas corner times the canvas size over its shown size,
// fraction dropped. Halved: (409.5 - 10) * 800 / 400 = 799; shown: 416.5 - 16 = 400.5 gives 400.
// Points off the canvas are not pulled back to its edge, so 816 gives 800, but huge ones stop at a
// thousand million either way, which still fits 32 bits.
TEST(WebMouse, ClientPointsMapOntoCanvasPixelsWhateverItsShownSize) {
    struct Case {
        CanvasPlace place;
        double cx, cy;
        std::int32_t x, y;
    };
    const CanvasPlace shown{16.0, 24.0, 800.0, 600.0, 800, 600};
    const CanvasPlace halved{10.0, 10.0, 400.0, 300.0, 800, 600};  // drawn at half size by the page
    const Case cases[] = {
        {shown, 16.0, 24.0, 0, 0},      {shown, 815.0, 623.0, 799, 599}, {shown, 816.0, 624.0, 800, 600},
        {shown, 15.0, 23.0, -1, -1},    {shown, 416.5, 324.9, 400, 300}, {halved, 10.0, 10.0, 0, 0},
        {halved, 11.0, 11.0, 2, 2},     {halved, 409.5, 309.5, 799, 599}, {halved, 9.5, 9.5, -1, -1},
        {shown, -1.0e300, 1.0e300, -1000000000, 1000000000},
        {CanvasPlace{0.0, 0.0, 0.0, 0.0, 800, 600}, 5.0, 6.0, 5, 6},  // not laid out yet: 1 to 1
    };
    for (const Case& c : cases) {
        std::int32_t x = 0, y = 0;
        web_canvas_pixel(c.place, c.cx, c.cy, &x, &y);
        EXPECT_EQ(x, c.x) << "client " << c.cx << ", " << c.cy;
        EXPECT_EQ(y, c.y) << "client " << c.cx << ", " << c.cy;
    }
}

TEST(WebMouse, APressOnTheCanvasPutsThePointerOnItWithoutAnEnter) {
    const CanvasPlace place{100.0, 50.0, 800.0, 600.0, 800, 600};
    InputState in;
    web_apply_mouse(EMSCRIPTEN_EVENT_MOUSEDOWN, mouse_event(500, 350, 0, 1), place, in);
    EXPECT_TRUE(in.inside);
    EXPECT_EQ(in.buttons, MOUSE_LEFT);
    EXPECT_EQ(in.x, 400);
    EXPECT_EQ(in.y, 300);
}

// One state goes through all the steps, in order. The canvas is shown at its own size here, so a
// position is just the client point less the corner: 140 - 100 = 40 and 70 - 50 = 20.
TEST(WebMouse, ButtonsEnterAndLeaveFollowThePage) {
    const CanvasPlace place{100.0, 50.0, 800.0, 600.0, 800, 600};
    InputState in;
    web_apply_mouse(EMSCRIPTEN_EVENT_MOUSEENTER, mouse_event(140, 70), place, in);
    EXPECT_TRUE(in.inside);
    EXPECT_EQ(in.x, 40);
    EXPECT_EQ(in.y, 20);
    struct Step {
        int type;
        unsigned short button, buttons;
        std::int32_t expected;
    };
    // The page numbers buttons left 0, middle 1, right 2; a move carries the
    // held mask, which is the runtime's own (left 1, right 2, middle 4).
    const Step steps[] = {
        {EMSCRIPTEN_EVENT_MOUSEDOWN, 0, 1, MOUSE_LEFT},
        {EMSCRIPTEN_EVENT_MOUSEDOWN, 2, 3, MOUSE_LEFT | MOUSE_RIGHT},
        {EMSCRIPTEN_EVENT_MOUSEDOWN, 1, 7, MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE},
        {EMSCRIPTEN_EVENT_MOUSEUP, 0, 6, MOUSE_RIGHT | MOUSE_MIDDLE},
        {EMSCRIPTEN_EVENT_MOUSEDOWN, 3, 6, MOUSE_RIGHT | MOUSE_MIDDLE},  // "back": no bit of its own
        {EMSCRIPTEN_EVENT_MOUSEMOVE, 0, 4 | 8 | 16, MOUSE_MIDDLE},
        {EMSCRIPTEN_EVENT_MOUSEUP, 1, 0, 0},
    };
    // The point stays the same through the steps, so each must change the buttons and leave the
    // position at 50, 30.
    for (const Step& s : steps) {
        web_apply_mouse(s.type, mouse_event(150, 80, s.button, s.buttons), place, in);
        EXPECT_EQ(in.buttons, s.expected) << "event " << s.type << " button " << s.button;
        EXPECT_EQ(in.x, 50);
        EXPECT_EQ(in.y, 30);
    }
    // A drag beyond the canvas keeps following the pointer, off the canvas.
    web_apply_mouse(EMSCRIPTEN_EVENT_MOUSEMOVE, mouse_event(950, 700, 0, 1), place, in);
    // 950 - 100 = 850, past the 800 pixels of width, and it is kept as it is.
    EXPECT_EQ(in.x, 850);
    EXPECT_EQ(in.y, 650);
    // Leaving clears inside even while the left button is held.
    web_apply_mouse(EMSCRIPTEN_EVENT_MOUSELEAVE, mouse_event(950, 700, 0, 1), place, in);
    EXPECT_FALSE(in.inside);
}

// Only the sign of deltaY counts, not its size: -120 and -3 add one step each, 0 adds none and 53
// takes one away, which leaves 1.
TEST(WebMouse, WheelStepsAndFocus) {
    InputState in;
    EmscriptenWheelEvent w{};
    for (const double dy : {-120.0, -3.0, 0.0, 53.0}) {
        w.deltaY = dy;
        web_apply_wheel(w, in);
    }
    EXPECT_EQ(in.wheel, 1);  // up, up, nothing, down
    // At the largest 32-bit value one more step up must leave the count where it is, since adding
    // to it would overflow.
    in.wheel = 2147483647;
    w.deltaY = -1.0;
    web_apply_wheel(w, in);
    EXPECT_EQ(in.wheel, 2147483647);

    // Set by hand, as if a button were down when the focus goes; losing the focus must let it go
    // without a release event.
    in.buttons = MOUSE_LEFT;
    web_apply_focus(false, in);
    EXPECT_FALSE(in.active);
    EXPECT_EQ(in.buttons, 0);
    web_apply_focus(true, in);
    EXPECT_TRUE(in.active);
}

}  // namespace
