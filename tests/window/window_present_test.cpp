// When a real window shows a released frame: at the program's next sleep or
// input read, never while the frame buffer is locked; and the sleep still
// lasts as long as asked. The window's pixels are read back from the X
// server, as any other client sees them.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <vrell/runtime/clock.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;

Window titled(Display* display, Window window, const char* name) {
    char* title = nullptr;
    const bool match = XFetchName(display, window, &title) && title != nullptr && std::strcmp(title, name) == 0;
    if (title != nullptr) XFree(title);
    if (match) return window;
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == 0; ++i) found = titled(display, children[i], name);
        if (children != nullptr) XFree(children);
    }
    return found;
}

// The window's pixel at (x, y) as 0xRRGGBB, as the X server holds it.
unsigned long window_pixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0UL;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

void fill(vrell::Color colour) {
    vrell::Color* pixels = vrell::screen_pixels();
    for (int i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = colour;
}

struct WindowScreen : testing::Test {
    Display* display = nullptr;
    Window window = 0;

    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(vrell::runtime_start(0, nullptr)) << vrell::runtime_error();
        ASSERT_TRUE(vrell::screen_open(WIDTH, HEIGHT, 32, 0, vrell::SCREEN_ALPHA, 0)) << vrell::runtime_error();
        // Until the window is mapped, nothing it is sent is kept.
        for (int tries = 0; tries < 200; ++tries) {
            vrell::key_read();
            window = titled(display, DefaultRootWindow(display), "Vrell Lib");
            XWindowAttributes attributes{};
            if (window != 0 && XGetWindowAttributes(display, window, &attributes) &&
                attributes.map_state == IsViewable)
                break;
            window = 0;
            vrell::sleep_ms(10);
        }
        ASSERT_NE(window, 0U) << "the window never showed";
    }
    void TearDown() override {
        vrell::runtime_stop();
        if (display != nullptr) XCloseDisplay(display);
    }
};

TEST_F(WindowScreen, ShowsAReleasedFrameAtTheNextSleepOrInputRead) {
    vrell::screen_lock();
    fill(0xFF112233);
    vrell::screen_unlock();
    vrell::sleep_ms(1);
    EXPECT_EQ(window_pixel(display, window, 10, 10), 0x112233UL) << "a sleep after the release shows the frame";

    // Released, then locked again before the program waited: what is shown
    // next is never the frame being drawn.
    vrell::screen_lock();
    fill(0xFF445566);
    vrell::screen_unlock();
    vrell::screen_lock();
    fill(0xFF556677);
    vrell::sleep_ms(1);
    vrell::key_read();
    EXPECT_EQ(window_pixel(display, window, 10, 10), 0x112233UL) << "nothing is shown while a lock is held";
    vrell::screen_unlock();
    vrell::key_read();
    EXPECT_EQ(window_pixel(display, window, 20, 30), 0x556677UL) << "an input read after the release shows it";

    vrell::screen_lock();
    fill(0xFF778899);
    vrell::screen_unlock();
    std::int32_t x = 0, y = 0, wheel = 0, buttons = 0;
    vrell::mouse_read(&x, &y, &wheel, &buttons);
    EXPECT_EQ(window_pixel(display, window, 63, 47), 0x778899UL);
}

TEST_F(WindowScreen, ASleepThatShowsAFrameStillLastsAsLongAsAsked) {
    for (int frame = 0; frame < 5; ++frame) {
        vrell::screen_lock();
        fill(frame % 2 ? 0xFF000000 : 0xFFFFFFFF);
        vrell::screen_unlock();
        const auto start = std::chrono::steady_clock::now();
        vrell::sleep_ms(10);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    }
    EXPECT_EQ(window_pixel(display, window, 0, 0), 0xFFFFFFUL) << "the last frame released is the one shown";
}

}  // namespace
