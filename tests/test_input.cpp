// Mouse, keys, clock and text helpers of the runtime core, on the headless
// back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_screen.h"
#include <vrell/runtime/backend_internal.h>
#include <vrell/runtime/clock.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/input.h>

using namespace vrell;

namespace {
struct Mouse {
    std::int32_t x, y, wheel, buttons;
    bool operator==(const Mouse&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Mouse& m) {
    return out << "(" << m.x << ", " << m.y << ", wheel " << m.wheel << ", buttons " << m.buttons << ")";
}
Mouse read_mouse() {
    Mouse m{0, 0, 0, 0};
    mouse_read(&m.x, &m.y, &m.wheel, &m.buttons);
    return m;
}
constexpr Mouse FAILED{-1, -1, -1, -1};
}  // namespace

TEST(Mouse, ReadsMinusOneWhenInactiveOutsideOrWithoutAScreen) {
    EXPECT_EQ(read_mouse(), FAILED) << "no runtime";
    HeadlessScreen screen(800, 600);
    headless_set_mouse(10, 20, MOUSE_LEFT | MOUSE_MIDDLE);
    EXPECT_EQ(read_mouse(), (Mouse{10, 20, 0, 5}));
    headless_set_mouse(799, 599, 0);
    EXPECT_EQ(read_mouse(), (Mouse{799, 599, 0, 0}));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{800, 5}, {-1, 5}, {5, 600}, {5, -30}, {910, 710}}) {
        headless_set_mouse(x, y, MOUSE_RIGHT);  // a drag beyond the window
        EXPECT_EQ(read_mouse(), FAILED) << x << "," << y;
    }
    headless_set_mouse(10, 20, MOUSE_RIGHT);
    runtime_core().input.inside = false;  // the pointer left the client area
    EXPECT_EQ(read_mouse(), FAILED);
    runtime_core().input.inside = true;
    headless_set_active(false);
    EXPECT_EQ(read_mouse(), FAILED) << "inactive window";
    headless_set_active(true);
    EXPECT_EQ(read_mouse(), (Mouse{10, 20, 0, MOUSE_RIGHT}));
}

TEST(Mouse, WheelMovementIsReportedOnceAndSetClampsIntoTheWindow) {
    HeadlessScreen screen(800, 600);
    headless_set_mouse(1, 2, 0);
    runtime_core().input.wheel = 3;
    EXPECT_EQ(read_mouse(), (Mouse{1, 2, 3, 0}));
    EXPECT_EQ(read_mouse(), (Mouse{1, 2, 0, 0}));

    struct Case {
        std::int32_t x, y, visible, want_x, want_y;
        bool want_visible;
    };
    for (const Case c : {Case{400, 400, 0, 400, 400, false}, Case{-5, 9999, 1, 0, 599, true},
                         Case{INT32_MAX, INT32_MIN, 7, 799, 0, true}}) {
        mouse_set(c.x, c.y, c.visible);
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
    const std::string close{KEY_EXTENDED, KEY_CLOSE_CODE};
    const std::string up{KEY_EXTENDED, KEY_UP_CODE};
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

    for (int i = 0; i < KeyQueue::CAPACITY + 10; ++i) headless_push_key(std::string(1, static_cast<char>('0' + i % 64)));
    for (int i = 0; i < KeyQueue::CAPACITY; ++i) ASSERT_EQ(key_read(), std::string(1, static_cast<char>('0' + i % 64)));
    EXPECT_EQ(key_read(), "");
    headless_push_key("z");  // the queue works again after wrapping round
    EXPECT_EQ(key_read(), "z");
}

TEST(Clock, SleepMovesTheVirtualClockAndTimeOfDayIsZeroPadded) {
    EXPECT_EQ(clock_seconds(), 0.0) << "no runtime";
    HeadlessScreen screen;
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
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},   {-0.0, "0"},           {7.0, "7"},      {-42.0, "-42"}, {2147483647.0, "2147483647"},
        {1e15, "1000000000000000"},          {-1e17, "-100000000000000000"},   {0.5, "0.5"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}
