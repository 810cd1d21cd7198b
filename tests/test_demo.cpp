// The frame loop on the headless back end: start-up, the orbit, the scene,
// keys, the spawn rule and the overlay.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <sys/stat.h>

#include <functional>

#include "demo_fixture.h"
#include "tests/bmp_writer.h"
#include <vrell/runtime/rounding.h>
#include <vrell/runtime/clock.h>
#include <vrell/runtime/font.h>
#include <vrell/runtime/input.h>

using namespace vrell;

namespace {
constexpr Color BACKGROUND = 0xFF8888FFu;
constexpr Color DISC = 0xFFFF88FFu;
constexpr Color WHITE = 0xFFFFFFFFu;

using DemoTest = DemoFixture;

TEST_F(DemoTest, StartUpPlacesThePointerAndHidesTheCursor) {
    std::int32_t x = 0, y = 0;
    bool visible = true;
    headless_pointer(&x, &y, &visible);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 400);
    EXPECT_FALSE(visible);
    ASSERT_NE(sprite_image, nullptr);
    EXPECT_EQ(screen_width, 800);
    EXPECT_EQ(screen_height, 600);
    EXPECT_EQ(loop.frame_count, 0);
}

TEST_F(DemoTest, FirstFrameCountsOneAndOrbitsAndDrawsTheScene) {
    headless_set_clock(0.0);
    ASSERT_TRUE(demo_frame(loop));
    EXPECT_EQ(loop.frame_count, 1);
    EXPECT_EQ(loop.focus_x, 700);
    EXPECT_EQ(loop.focus_y, 300);
    EXPECT_EQ(headless_present_count(), 1);
    EXPECT_FALSE(screen_locked());
    EXPECT_EQ(pixel(790, 590), BACKGROUND);   // outside the disc
    EXPECT_EQ(pixel(200, 300), DISC);         // inside it, away from lines and sprite
    EXPECT_EQ(pixel(400 - 320, 300), DISC);   // left rim of the disc, radius 320
    EXPECT_EQ(pixel(400 - 321, 300), BACKGROUND);
    EXPECT_EQ(pixel(0, 0), WHITE);            // line from (0, 0) starts on screen
    EXPECT_EQ(pixel(799, 2), WHITE);          // line from (800, 0), clipped where it starts
}

struct OrbitCase {
    double clock;
    std::int32_t x;
    std::int32_t y;
};

TEST_F(DemoTest, OrbitReachesItsExtremes) {
    const OrbitCase cases[] = {
        {0.0, 700, 300},
        {std::numbers::pi / 2, 400, 600},  // one row below the last row
        {std::numbers::pi, 100, 300},
        {3 * std::numbers::pi / 2, 400, 0},
        {2 * std::numbers::pi + 0.5, 663, 444},  // round(cos(t) * 300 + 400), round(sin(t) * 300 + 300)
    };
    for (const OrbitCase& c : cases) {
        headless_set_clock(c.clock);
        ASSERT_TRUE(demo_frame(loop));
        EXPECT_EQ(loop.focus_x, c.x) << "clock " << c.clock;
        EXPECT_EQ(loop.focus_y, c.y) << "clock " << c.clock;
    }
}

TEST_F(DemoTest, KeysAreConsumedOnePerFrameAndOnlyEscapeEnds) {
    headless_push_key("a");
    headless_push_key(std::string{KEY_EXTENDED, KEY_CLOSE_CODE});  // window close request
    headless_push_key(std::string{KEY_EXTENDED, 'H'});
    headless_push_key(std::string(1, KEY_ESCAPE));
    headless_set_clock(5.0);
    EXPECT_TRUE(demo_frame(loop));
    EXPECT_TRUE(demo_frame(loop));
    EXPECT_TRUE(demo_frame(loop));
    EXPECT_FALSE(demo_frame(loop));
    // The Escape frame was presented and slept before the loop ended.
    EXPECT_EQ(headless_present_count(), 4);
    EXPECT_NEAR(clock_seconds(), 5.04, 1e-9);
    EXPECT_TRUE(demo_frame(loop));  // nothing queued any more
}

TEST_F(DemoTest, FailedMouseReadSpawnsNothingAndKeepsTheOrbit) {
    headless_set_mouse(300, 200, MOUSE_LEFT);
    headless_set_active(false);
    for (int i = 0; i < 12; ++i) {
        headless_set_clock(1.0);
        ASSERT_TRUE(demo_frame(loop));
        EXPECT_EQ(loop.mouse_x, -1);
        EXPECT_EQ(loop.mouse_buttons, -1);
        EXPECT_EQ(loop.focus_x, round_to_int32(std::cos(1.0) * 300 + 400));
    }
    EXPECT_EQ(burst_count, 0);
}

TEST_F(DemoTest, HeldButtonOutsideTheWindowSpawnsNothing) {
    headless_set_mouse(-30, 200, MOUSE_LEFT);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(demo_frame(loop));
    EXPECT_EQ(burst_count, 0);
}

TEST_F(DemoTest, HeldButtonSpawnsEveryFourthFrameFirstAtTheOrbit) {
    headless_set_mouse(123, 456, MOUSE_LEFT);
    for (int frame = 1; frame <= 12; ++frame) {
        headless_set_clock(0.0);  // holds the orbit point at (700, 300)
        ASSERT_TRUE(demo_frame(loop));
        EXPECT_EQ(burst_count, frame / 4) << "frame " << frame;
        if (frame == 4) {
            EXPECT_EQ(bursts[0].x, 700.0);
            EXPECT_EQ(bursts[0].y, 300.0);
            EXPECT_EQ(bursts[0].radius, 4.0);  // updated in the frame that added it
        }
        if (frame >= 5) {
            EXPECT_EQ(loop.focus_x, 123);
            EXPECT_EQ(loop.focus_y, 456);
        }
    }
    EXPECT_EQ(bursts[1].x, 123.0);
    EXPECT_EQ(bursts[1].y, 456.0);
}

TEST_F(DemoTest, ShortPressBetweenSpawnFramesSpawnsNothing) {
    headless_set_mouse(300, 300, MOUSE_RIGHT);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(demo_frame(loop));
    headless_set_mouse(300, 300, 0);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(demo_frame(loop));
    EXPECT_EQ(burst_count, 0);
}

TEST_F(DemoTest, BurstLivesFor199DrawnFramesThenTheOrbitReturns) {
    headless_set_clock(0.0);
    headless_set_mouse(250, 350, MOUSE_MIDDLE);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(demo_frame(loop));
    headless_set_mouse(250, 350, 0);
    ASSERT_EQ(burst_count, 1);
    // Frame 4 + k draws the ring with radius 4 (k + 1).
    for (int k = 1; k <= 198; ++k) {
        ASSERT_TRUE(demo_frame(loop));
        ASSERT_EQ(burst_count, 1) << "k " << k;
        EXPECT_EQ(bursts[0].radius, 4.0 * (k + 1));
    }
    ASSERT_TRUE(demo_frame(loop));  // frame 203: its update removes the burst
    EXPECT_EQ(burst_count, 0);
    EXPECT_EQ(loop.focus_x, 250);  // but it still follows the pointer
    const double t = clock_seconds();
    ASSERT_TRUE(demo_frame(loop));
    EXPECT_EQ(loop.focus_x, round_to_int32(std::cos(t) * 300 + 400));  // back on the orbit
    EXPECT_EQ(loop.focus_y, round_to_int32(std::sin(t) * 300 + 300));
}

TEST_F(DemoTest, AtMostFiftyBurstsLiveWhileAButtonIsHeld) {
    headless_set_mouse(0, 0, MOUSE_LEFT);  // rings about the corner: mostly clipped, quick to draw
    std::int32_t most = 0;
    for (int i = 0; i < 420; ++i) {
        ASSERT_TRUE(demo_frame(loop));
        most = std::max(most, burst_count);
    }
    EXPECT_EQ(most, 50);
}

TEST_F(DemoTest, FrameCountStartsAgainAtZeroKeepingTheSpawnCadence) {
    headless_set_mouse(400, 300, MOUSE_LEFT);
    loop.frame_count = std::numeric_limits<std::int32_t>::max() - 4;
    ASSERT_TRUE(demo_frame(loop));  // count max - 3, a multiple of 4: spawns
    EXPECT_EQ(burst_count, 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(demo_frame(loop));
    EXPECT_EQ(loop.frame_count, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(burst_count, 1);
    ASSERT_TRUE(demo_frame(loop));  // wraps to 0, four frames after the last spawn
    EXPECT_EQ(loop.frame_count, 0);
    EXPECT_EQ(burst_count, 2);
    EXPECT_NEAR(loop.start_time, clock_seconds() - 0.01, 1e-12);  // the average restarts with the count
}

TEST(DemoOverlay, JoinsTimeRateAndBanner) {
    EXPECT_EQ(demo_overlay(250, 2.0, "09:05:01"),
              std::string("09:05:01\t00125\nVrell Lib\t\tv1.0\n") + DEMO_CREDIT);
    EXPECT_EQ(demo_overlay(10, 3.0, "x"), std::string("x\t003\nVrell Lib\t\tv1.0\n") + DEMO_CREDIT);  // floor
}

TEST(DemoOverlay, NoElapsedTimeShowsZeroNotAnInfiniteRate) {
    EXPECT_EQ(demo_overlay(1, 0.0, "t").substr(0, 5), "t\t000");
    EXPECT_EQ(demo_overlay(7, -1.0, "t").substr(0, 5), "t\t000");
    EXPECT_EQ(demo_overlay(5, 1e-300, "t").substr(0, 14), "t\t002147483647");  // clamped
}

// The overlay's glyphs sit where the text printer puts them: line 1 at y 4,
// line 2 at y 16, line 3 at y 28, starting at x 4.
TEST_F(DemoTest, OverlayIsPrintedAtTheTopLeft) {
    headless_set_time_of_day(7, 8, 9);
    headless_set_clock(3.0);
    ASSERT_TRUE(demo_frame(loop));  // no time has passed: rate 0
    const auto glyph_drawn = [&](char ch, std::int32_t x, std::int32_t y) {
        const auto rows = font_glyph(FONT_8X8, static_cast<std::uint8_t>(ch));
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k)
                if ((rows[j] >> k) & 1)
                    if (pixel(x + k, y + j) != WHITE) return false;
        return true;
    };
    const std::string first = "07:08:09";
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE(glyph_drawn(first[i], 4 + 8 * static_cast<std::int32_t>(i), 4)) << i;
    EXPECT_TRUE(glyph_drawn('0', 80, 4));  // tab from x 68 goes to 80: "00" then the rate 0
    EXPECT_TRUE(glyph_drawn('0', 88, 4));
    EXPECT_TRUE(glyph_drawn('0', 96, 4));
    EXPECT_TRUE(glyph_drawn('V', 4, 16));
    EXPECT_TRUE(glyph_drawn('v', 120, 16));  // "Vrell Lib" ends at 76: tabs to 80, then 120
    EXPECT_TRUE(glyph_drawn(DEMO_CREDIT[0], 4, 28));
}

// Runs the demo's start-up from run_dir, expecting it to fail; returns what
// it wrote on stderr.
std::string failed_start_error(const std::filesystem::path& run_dir) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(run_dir);
    headless_select();
    DemoLoop loop;
    ::testing::internal::CaptureStderr();
    const bool started = demo_start(0, nullptr, loop);
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::filesystem::current_path(previous);
    runtime_stop();
    EXPECT_FALSE(started);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    return err;
}

TEST(DemoStart, MissingSpriteFailsWithOneLine) {
    const auto dir = std::filesystem::temp_directory_path() / ("vrell-nosprite-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "run");
    const std::string err = failed_start_error(dir / "run");
    std::filesystem::remove_all(dir);
    EXPECT_NE(err.find("../intensity.bmp"), std::string::npos) << err;
    EXPECT_NE(err.find(dir.string()), std::string::npos) << err;
}

// The start-up error names what was wrong with the sprite file.
TEST(DemoStart, SpriteErrorNamesTheCause) {
    const auto dir = std::filesystem::temp_directory_path() / ("vrell-badsprite-" + std::to_string(::getpid()));
    const auto sprite = dir / "intensity.bmp";
    const auto header = [&](std::int32_t width, std::int32_t height) {
        BmpFile f;
        f.width = width;
        f.height = height;
        f.data = std::vector<std::uint8_t>(4, 0);
        ASSERT_TRUE(bmp_write_file(sprite.string(), bmp_encode(f)));
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}, ": no such file"},
        {"a folder", [&] { std::filesystem::create_directory(sprite); }, ": not a regular file"},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(sprite.c_str(), 0600), 0); }, ": not a regular file"},
        {"top-down", [&] { header(128, -128); }, "refuses, 128 x -128 ("},
        {"zero width", [&] { header(0, 5); }, "refuses, 0 x 5 ("},
        {"over the side cap", [&] { header(40000, 2); }, "refuses, 40000 x 2 ("},
        {"over the pixel cap", [&] { header(32768, 32768); }, "refuses, 32768 x 32768 ("},
        {"too short for a size", [&] { ASSERT_TRUE(bmp_write_file(sprite.string(), {'B', 'M'})); }, "refuses, 0 x 0 ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "run");
        c.make();
        const std::string err = failed_start_error(dir / "run");
        EXPECT_NE(err.find("cannot load the sprite: no image from \"../intensity.bmp\""), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    std::filesystem::remove_all(dir);
}
}  // namespace
