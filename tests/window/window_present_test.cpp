// A released frame reaches a real window whatever the program does next:
// draws again without pause, blocks in code of its own, computes, or reads
// input inside the lock. The window's pixels are read back from the X server
// by a thread of the test's own with its own connection, which never calls
// into the library, while the program's thread runs the pattern.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include <vrell/runtime/clock.h>
#include <vrell/runtime/font.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "x_readback.h"

namespace {

using namespace std::chrono_literals;

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;
// How long a pattern runs; a window shows a frame within milliseconds, so
// this leaves a loaded machine a wide margin.
constexpr auto PATTERN_TIME = 400ms;

// Samples one window pixel every 2 ms on a thread of its own, with its own
// X connection, and keeps every colour it saw and the last one.
struct Watcher {
    Display* display = XOpenDisplay(nullptr);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<unsigned long> seen;
    unsigned long last = ~0UL;
    std::thread thread;

    Watcher(Window window, int x, int y) {
        thread = std::thread([this, window, x, y] {
            while (!stop.load()) {
                const unsigned long pixel = x_pixel(display, window, x, y);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.insert(pixel);
                    last = pixel;
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~Watcher() {
        stop = true;
        thread.join();
        XCloseDisplay(display);
    }
    bool saw(unsigned long rgb) {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.count(rgb) != 0;
    }
    unsigned long latest() {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
};

void fill(vrell::Color colour) {
    vrell::Color* pixels = vrell::screen_pixels();
    for (int i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = colour;
}

void release(vrell::Color colour) {
    vrell::screen_lock();
    fill(colour);
    vrell::screen_unlock();
}

// Runs body until PATTERN_TIME has passed, without any other library call.
void for_a_while(const std::function<void()>& body) {
    const auto until = std::chrono::steady_clock::now() + PATTERN_TIME;
    while (std::chrono::steady_clock::now() < until) body();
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
            window = x_titled(display, DefaultRootWindow(display), "Vrell Lib");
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

// What the program's thread does after (or around) releasing a frame of the
// given colour; the window must show that colour meanwhile.
struct Pattern {
    const char* name;
    std::function<void(vrell::Color)> run;
};

TEST_F(WindowScreen, ShowsAReleasedFrameWhateverTheProgramDoesNext) {
    const Pattern patterns[] = {
        {"a loop of lock, draw, unlock with no sleep", [](vrell::Color c) { for_a_while([&] { release(c); }); }},
        {"a loop of drawing and screen_flip", [](vrell::Color c) { for_a_while([&] { fill(c); vrell::screen_flip(); }); }},
        {"one frame, then std::this_thread::sleep_for",
         [](vrell::Color c) {
             release(c);
             std::this_thread::sleep_for(PATTERN_TIME);
         }},
        {"one frame, then busy-polling clock_seconds",
         [](vrell::Color c) {
             release(c);
             const double until = vrell::clock_seconds() + 0.4;
             while (vrell::clock_seconds() < until) {
             }
         }},
        {"frames paced by sleep_ms(0)",
         [](vrell::Color c) {
             for_a_while([&] {
                 release(c);
                 vrell::sleep_ms(0);
             });
         }},
        {"input read inside the lock, then unlock and a wait of its own",
         [](vrell::Color c) {
             vrell::screen_lock();
             fill(c);
             vrell::key_read();
             std::int32_t x = 0, y = 0, wheel = 0, buttons = 0;
             vrell::mouse_read(&x, &y, &wheel, &buttons);
             vrell::sleep_ms(10);
             vrell::screen_unlock();
             std::this_thread::sleep_for(PATTERN_TIME);
         }},
    };
    vrell::Color colour = 0xFF102030;
    for (const Pattern& pattern : patterns) {
        colour += 0x00102030;
        const unsigned long rgb = colour & 0xFFFFFF;
        Watcher watcher(window, 10, 10);
        pattern.run(colour);
        EXPECT_TRUE(watcher.saw(rgb)) << pattern.name << ": the released frame never reached the window";
    }
}

TEST_F(WindowScreen, NeverShowsAFrameWhileItIsLocked) {
    release(0xFF112233);
    std::this_thread::sleep_for(100ms);
    Watcher watcher(window, 20, 30);
    vrell::screen_lock();
    fill(0xFF445566);
    // Everything that once showed frames, done inside the lock.
    vrell::key_read();
    vrell::sleep_ms(20);
    vrell::screen_flip();  // a flip inside the lock is a release of its own
    fill(0xFF556677);
    vrell::sleep_ms(20);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(watcher.saw(0x556677UL)) << "a frame being drawn was shown";
    vrell::screen_unlock();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(watcher.latest(), 0x556677UL) << "the frame released at the unlock is the one shown";
}

TEST_F(WindowScreen, TheLastOfFramesReleasedBackToBackStays) {
    Watcher watcher(window, 0, 0);
    for (int frame = 0; frame < 50; ++frame) release(frame % 2 ? 0xFF000000 : 0xFFFFFFFF);
    release(0xFF0000FF);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(watcher.latest(), 0x0000FFUL);
}

TEST_F(WindowScreen, RowsNamedAtTheUnlockAllReachTheWindow) {
    // One row at a time, each released alone, paced so that some releases
    // meet the window being sent the one before: whichever copy of the frame
    // the window is sent, no row may be missing from it.
    release(0xFF000000);
    const auto row_colour = [](int round, int row) { return 0xFF000000u | static_cast<vrell::Color>(round << 16 | (row + 1) << 8); };
    constexpr int ROUNDS = 4;
    for (int round = 1; round <= ROUNDS; ++round)
        for (int row = 0; row < HEIGHT; ++row) {
            vrell::screen_lock();
            vrell::Color* pixels = vrell::screen_pixels() + row * WIDTH;
            for (int x = 0; x < WIDTH; ++x) pixels[x] = row_colour(round, row);
            vrell::screen_unlock(row, row);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20 * (row % 8));
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    std::this_thread::sleep_for(200ms);
    XImage* image = XGetImage(display, window, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    for (int row = 0; row < HEIGHT; ++row)
        for (int x = 0; x < WIDTH; ++x) wrong += (XGetPixel(image, x, row) & 0xFFFFFF) != (row_colour(ROUNDS, row) & 0xFFFFFF);
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0) << "pixels of the window differ from the frame";
}

TEST_F(WindowScreen, PrimitivesDrawnWithoutTheLockEachReachTheWindow) {
    // Each call takes the lock and names the rows it drew in.
    release(0xFF000000);
    for (int row = 0; row < HEIGHT; row += 2) {
        vrell::draw_box(nullptr, 0, static_cast<float>(row), WIDTH - 1, static_cast<float>(row), 0xFF102030, 1);
        vrell::draw_line(nullptr, 0, static_cast<float>(row + 1), WIDTH - 1, static_cast<float>(row + 1), 0xFF405060);
    }
    vrell::draw_circle(nullptr, 8, 8, 3, 0xFFA0B0C0, 1);
    vrell::draw_text(nullptr, "\xDB", 1, 40, 30, 0xFFC0D0E0, &vrell::FONT_8X8);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(x_pixel(display, window, 30, 20), 0x102030UL);
    EXPECT_EQ(x_pixel(display, window, 30, 47), 0x405060UL);
    EXPECT_EQ(x_pixel(display, window, 8, 8), 0xA0B0C0UL);
    EXPECT_EQ(x_pixel(display, window, 8, 11), 0xA0B0C0UL);
    EXPECT_EQ(x_pixel(display, window, 43, 34), 0xC0D0E0UL);
}

TEST_F(WindowScreen, ASleepStillLastsAsLongAsAsked) {
    for (int frame = 0; frame < 5; ++frame) {
        release(frame % 2 ? 0xFF000000 : 0xFFFFFFFF);
        const auto start = std::chrono::steady_clock::now();
        vrell::sleep_ms(10);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    }
}

}  // namespace
