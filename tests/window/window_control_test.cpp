// Window control in a real window, read back from the X server: the title,
// a resizable window showing its frame scaled to fit, desktop fullscreen
// switched at run time, and mouse positions mapped back into the frame.
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "x_readback.h"


namespace {

using namespace std::chrono_literals;

// A frame whose every pixel tells where it is: red the column, green the row.
vrell::Color spot(int x, int y) { return 0xFF000000u | static_cast<vrell::Color>(x << 16 | y << 8 | 0x40); }
unsigned long spot_rgb(int x, int y) { return spot(x, y) & 0xFFFFFFu; }

struct WindowControl : testing::Test {
    Display* display = nullptr;
    Window window = 0;
    int width = 0;
    int height = 0;

    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(vrell::runtime_start(0, nullptr)) << vrell::runtime_error();
    }
    void TearDown() override {
        vrell::runtime_stop();
        if (display != nullptr) XCloseDisplay(display);
    }

    void open(int w, int h, std::int32_t flags, const char* title) {
        width = w;
        height = h;
        ASSERT_TRUE(vrell::screen_open(w, h, 32, 0, flags, 0)) << vrell::runtime_error();
        for (int tries = 0; tries < 200 && window == 0; ++tries) {
            vrell::key_read();
            window = x_titled(display, DefaultRootWindow(display), title);
            XWindowAttributes attributes{};
            if (window != 0 && (!XGetWindowAttributes(display, window, &attributes) ||
                                attributes.map_state != IsViewable))
                window = 0;
            if (window == 0) std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(window, 0U) << "no mapped window titled " << title;
        vrell::screen_lock();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) vrell::screen_pixels()[y * w + x] = spot(x, y);
        vrell::screen_unlock();
    }

    // Waits until the X server gives the window this size.
    bool sized(int w, int h) {
        for (int tries = 0; tries < 200; ++tries) {
            vrell::key_read();
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, window, &attributes) && attributes.width == w && attributes.height == h)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Waits until the window pixel (x, y) reads rgb; false if it never does.
    // It takes in events meanwhile, as a program's frame loop does: where
    // frames go through SDL, a size change is drawn anew only then.
    bool shows(int x, int y, unsigned long rgb) {
        unsigned long pixel = ~0UL;
        for (int tries = 0; tries < 100 && pixel != rgb; ++tries) {
            vrell::key_read();
            std::this_thread::sleep_for(5ms);
            pixel = x_pixel(display, window, x, y);
        }
        return pixel == rgb;
    }

    // Moves the pointer to window pixel (x, y) and reads it as the program does.
    std::pair<int, int> mouse_at(int x, int y) {
        XWarpPointer(display, 0, window, 0, 0, 0, 0, x, y);
        XSync(display, False);
        std::int32_t fx = -2, fy = -2;
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(5ms);
            vrell::mouse_read(&fx, &fy, nullptr, nullptr);
        }
        return {fx, fy};
    }

    std::string utf8_title() { return x_utf8_title(display, window); }
};

TEST_F(WindowControl, TheTitleIsSetBeforeAndAfterTheWindowOpens) {
    // A check mark, and an em dash, which the C library's "C" locale (a
    // program's own unless it calls setlocale) refuses.
    std::setlocale(LC_ALL, "C");
    const char* first = "Vrell \xE2\x80\x94 first";
    vrell::screen_title(first);
    open(64, 48, 0, first);
    EXPECT_EQ(utf8_title(), first);
    vrell::screen_title(std::string_view("second \xE2\x9C\x93\0ignored", 18));
    std::string title;
    for (int tries = 0; tries < 100 && title != "second \xE2\x9C\x93"; ++tries) {
        vrell::key_read();
        std::this_thread::sleep_for(5ms);
        title = utf8_title();
    }
    EXPECT_EQ(title, "second \xE2\x9C\x93") << "a NUL ends the title";
    vrell::screen_title("Vrell Lib");
}

TEST_F(WindowControl, AResizableWindowShowsTheFrameScaledToFitAndMapsTheMouseBack) {
    vrell::screen_title("resizable");
    open(64, 48, vrell::SCREEN_RESIZABLE, "resizable");
    EXPECT_TRUE(shows(63, 47, spot_rgb(63, 47))) << "at its own size the frame is shown 1:1";

    // Twice the size and more: the whole factor 2, centred on black.
    XResizeWindow(display, window, 150, 96);
    XSync(display, False);
    ASSERT_TRUE(sized(150, 96));
    const int left = (150 - 128) / 2;
    EXPECT_TRUE(shows(left + 2 * 10 + 1, 2 * 20 + 1, spot_rgb(10, 20)));
    EXPECT_TRUE(shows(left + 127, 95, spot_rgb(63, 47)));
    EXPECT_TRUE(shows(left - 1, 40, 0x000000UL)) << "left of the picture is black";
    EXPECT_TRUE(shows(left + 128, 40, 0x000000UL)) << "right of the picture is black";
    EXPECT_EQ(mouse_at(left + 2 * 10 + 1, 2 * 20 + 1), std::make_pair(10, 20));
    EXPECT_EQ(mouse_at(left - 3, 40), std::make_pair(-1, -1)) << "the pointer beside the picture is outside";

    // Smaller than the frame: the largest factor that fits, here 5/8.
    XResizeWindow(display, window, 40, 40);
    XSync(display, False);
    ASSERT_TRUE(sized(40, 40));
    const int top = (40 - 30) / 2;
    EXPECT_TRUE(shows(0, top, spot_rgb(0, 0)));
    EXPECT_TRUE(shows(39, top + 29, spot_rgb(39 * 64 / 40, 29 * 48 / 30)));
    EXPECT_TRUE(shows(20, top - 1, 0x000000UL)) << "above the picture is black";
    EXPECT_EQ(mouse_at(8, top + 8), std::make_pair(8 * 64 / 40, 8 * 48 / 30));
}

TEST_F(WindowControl, FullscreenAtRunTimeFitsTheFrameAndBack) {
    vrell::screen_title("fullscreen");
    open(100, 100, 0, "fullscreen");
    const int screen_w = DisplayWidth(display, DefaultScreen(display));
    const int screen_h = DisplayHeight(display, DefaultScreen(display));
    vrell::screen_fullscreen(true);
    ASSERT_TRUE(sized(screen_w, screen_h)) << "the window never covered the screen";
    const int factor = std::min(screen_w / 100, screen_h / 100);
    const int left = (screen_w - 100 * factor) / 2;
    const int top = (screen_h - 100 * factor) / 2;
    EXPECT_TRUE(shows(left + factor * 30 + factor / 2, top + factor * 70 + factor / 2, spot_rgb(30, 70)));
    if (left > 0) {
        EXPECT_TRUE(shows(left - 1, top, 0x000000UL));
    }
    EXPECT_EQ(mouse_at(left + factor * 99, top + factor * 50), std::make_pair(99, 50));

    vrell::screen_fullscreen(false);
    ASSERT_TRUE(sized(100, 100)) << "the window never went back to its size";
    EXPECT_TRUE(shows(30, 70, spot_rgb(30, 70))) << "back in a window the frame is shown 1:1";
    EXPECT_EQ(mouse_at(30, 70), std::make_pair(30, 70));
}

TEST_F(WindowControl, AWindowOpenedFullscreenCoversTheScreen) {
    vrell::screen_title("opened fullscreen");
    open(100, 100, vrell::SCREEN_FULLSCREEN, "opened fullscreen");
    const int screen_w = DisplayWidth(display, DefaultScreen(display));
    const int screen_h = DisplayHeight(display, DefaultScreen(display));
    ASSERT_TRUE(sized(screen_w, screen_h));
    const int factor = std::min(screen_w / 100, screen_h / 100);
    EXPECT_TRUE(shows((screen_w - 100 * factor) / 2, (screen_h - 100 * factor) / 2, spot_rgb(0, 0)));
}

}  // namespace
