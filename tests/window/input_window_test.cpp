// Keys and typed text in a real window: xdotool sends them through the X
// server (XTEST), as a keyboard would, and the program reads them with
// key_held, key_modifiers, key_read and text_read. Each test runs on an X
// server of its own (private_xvfb.sh), so that no key is left held by
// another.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vrell/runtime/clock.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {

// Runs xdotool with the arguments; UTF-8 so that it can type any character.
bool xdotool(const std::string& arguments) {
    const std::string command = "LC_ALL=C.UTF-8 xdotool " + arguments;
    return std::system(command.c_str()) == 0;
}

// Whether done() holds within 3 s; every call of it takes in the window's
// events.
bool within_3s(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
        if (done()) return true;
        sleep_ms(10);
    }
    return done();
}

// Every key press waiting, joined.
std::string all_keys() {
    std::string keys;
    for (std::string key = key_read(); !key.empty(); key = key_read()) keys += key;
    return keys;
}

// Takes in presses and text until the text stops growing for 300 ms.
void read_all(std::string& keys, std::string& text) {
    for (int quiet = 0; quiet < 30; ++quiet) {
        const std::string more = text_read();
        keys += all_keys();
        if (!more.empty()) quiet = 0;
        text += more;
        sleep_ms(10);
    }
}

struct InputWindow : testing::Test {
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        ASSERT_TRUE(runtime_start(0, nullptr)) << runtime_error();
        ASSERT_TRUE(screen_open(160, 120, 32, 0, SCREEN_ALPHA, 0)) << runtime_error();
        ASSERT_TRUE(xdotool("search --sync --onlyvisible --pid " + std::to_string(getpid()) + " --name . windowfocus --sync"))
            << "the window could not be found or focused";
        // The focus has arrived once the program has seen it.
        sleep_ms(200);
        all_keys();
        text_read();
    }
    void TearDown() override { runtime_stop(); }
};

TEST_F(InputWindow, AKeyIsHeldFromItsDownToItsUpThroughAutoRepeat) {
    const std::string left{KEY_EXTENDED, KEY_LEFT_CODE};
    ASSERT_TRUE(xdotool("keydown Left"));
    ASSERT_TRUE(within_3s([&] { return key_held(left); })) << "Left held down is not held";
    // Held for most of a second, past the server's auto-repeat delay: held at
    // every look, and the repeats come as presses.
    int not_held = 0;
    for (int i = 0; i < 70; ++i) {
        if (!key_held(left)) ++not_held;
        sleep_ms(10);
    }
    EXPECT_EQ(not_held, 0) << "of 70 looks while Left was down";
    EXPECT_FALSE(key_held(std::string{KEY_EXTENDED, KEY_RIGHT_CODE}));
    ASSERT_TRUE(xdotool("keyup Left"));
    EXPECT_TRUE(within_3s([&] { return !key_held(left); })) << "Left let go is still held";
    const std::string presses = all_keys();
    EXPECT_GE(presses.size(), 2 * left.size()) << "no auto-repeat while Left was down";
    EXPECT_EQ(presses.find_first_not_of(left), std::string::npos) << "presses other than Left";

    ASSERT_TRUE(xdotool("keydown a"));
    EXPECT_TRUE(within_3s([] { return key_held("a"); }));
    EXPECT_FALSE(key_held("A"));
    ASSERT_TRUE(xdotool("keyup a"));
    EXPECT_TRUE(within_3s([] { return !key_held("a"); }));
}

TEST_F(InputWindow, ModifiersAreThoseHeldNow) {
    ASSERT_TRUE(xdotool("keydown shift"));
    EXPECT_TRUE(within_3s([] { return key_modifiers() == KEY_MOD_SHIFT; })) << key_modifiers();
    ASSERT_TRUE(xdotool("keydown ctrl"));
    EXPECT_TRUE(within_3s([] { return key_modifiers() == (KEY_MOD_SHIFT | KEY_MOD_CTRL); })) << key_modifiers();
    ASSERT_TRUE(xdotool("keydown alt"));
    EXPECT_TRUE(within_3s([] { return key_modifiers() == (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT); }))
        << key_modifiers();
    ASSERT_TRUE(xdotool("keyup shift keyup ctrl keyup alt"));
    EXPECT_TRUE(within_3s([] { return key_modifiers() == 0; })) << key_modifiers();
}

// Shift's characters as presses and as text, Ctrl+C as a plain 'c' that
// types nothing, and the keypad's characters.
TEST_F(InputWindow, PressesGiveShiftedAndKeypadCharacters) {
    ASSERT_TRUE(xdotool("type --delay 30 'aA1!z'"));
    std::string keys, text;
    read_all(keys, text);
    EXPECT_EQ(keys, "aA1!z");
    EXPECT_EQ(text, "aA1!z");

    ASSERT_TRUE(xdotool("key --delay 30 ctrl+c KP_5 KP_Add KP_Multiply KP_Enter"));
    keys.clear();
    text.clear();
    read_all(keys, text);
    EXPECT_EQ(keys, "c5+*\r");
    EXPECT_EQ(text, "5+*");
}

// On a French layout: text is what the layout types, beyond ASCII too (é on
// a key of its own, € with AltGr); a press gives the ASCII character the key
// typed ('1' is Shift and the '&' key) or, for a character beyond ASCII, the
// key's own ('2' for the é key, 'e' for AltGr+e). The layout is set before
// the window opens; xdotool then finds every character on a key of the map.
struct FrenchInputWindow : InputWindow {
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        ASSERT_EQ(std::system("setxkbmap fr"), 0) << "the French layout could not be set";
        InputWindow::SetUp();
    }
};

TEST_F(FrenchInputWindow, TextIsTheLayoutsInUtf8AndPressesItsAsciiCharacters) {
    ASSERT_TRUE(xdotool("type --delay 30 'aA1!\xC3\xA9\xE2\x82\xACz'"));
    std::string keys, text;
    read_all(keys, text);
    EXPECT_EQ(text, "aA1!\xC3\xA9\xE2\x82\xACz");
    EXPECT_EQ(keys, "aA1!2ez");
}

}  // namespace
