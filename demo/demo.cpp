/*
 * Runs the demo scene: start-up prepares the screen, the sprite and a fresh loop state, and each
 * frame call then advances and draws the scene once. demo_start has to succeed before demo_frame
 * is called, because a frame reads the width of the loaded sprite without checking for null.
 * Within a frame, input picks a focus point, the focus places new bursts, the burst table is
 * updated, and everything is drawn under one screen lock. The overlay text is built separately
 * from plain values, so it needs neither screen nor loop.
 */
#include "demo/demo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "demo/bursts.h"
#include <vrell/draw/load_bitmap.h>
#include <vrell/draw/print_text.h>
#include <vrell/draw/rotozoom.h>
#include <vrell/runtime/clock.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/rounding.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

std::int32_t screen_width = 0;
std::int32_t screen_height = 0;
Image* sprite_image = nullptr;

namespace {
constexpr Color BACKGROUND_COLOR = 0xFF8888FFu;
constexpr Color DISC_COLOR = 0xFFFF88FFu;
constexpr Color LINE_COLOR = 0xFFFFFFFFu;
constexpr Color TEXT_COLOR = 0xFFFFFFFFu;
constexpr double SPRITE_SIZE = 141.4213562373095;  // 100 * sqrt(2)
constexpr std::int32_t FRAME_DELAY_MS = 10;

void report(const char* what, const std::string& why) { std::fprintf(stderr, "vrell-demo: %s: %s\n", what, why.c_str()); }

}  // namespace

bool demo_start(int argc, char** argv, DemoLoop& loop) {
    if (!runtime_start(argc, argv)) {
        report("cannot start the graphics runtime", runtime_error());
        return false;
    }
    screen_width = 800;
    screen_height = 600;
    if (!screen_open(screen_width, screen_height, 32, 0, SCREEN_ALPHA, 0)) {
        report("cannot open the 800 x 600 window", runtime_error());
        runtime_stop();
        return false;
    }
    LoadBitmapReport loaded{};
    sprite_image = load_bitmap_report(SPRITE_PATH, &loaded);
    if (sprite_image == nullptr) {
        // The error_code overload keeps a failed directory lookup from throwing; the message is
        // then printed without a directory.
        std::error_code ec;
        const std::string cwd = std::filesystem::current_path(ec).string();
        report("cannot load the sprite", std::string("no image from \"") + SPRITE_PATH +
                                             "\" in working directory " + cwd + ": " + load_bitmap_reason(loaded));
        runtime_stop();
        return false;
    }
    mouse_set(400, 400, 0);
    loop = DemoLoop{};
    // Read last, so that opening the window and loading the sprite do not lower the average frame
    // rate.
    loop.start_time = clock_seconds();
    return true;
}

std::string demo_overlay(std::int32_t frame_count, double elapsed, const std::string& time_text) {
    // Before any time has passed the average is undefined: show 0 rather than
    // an infinite quotient.
    const double quotient = frame_count / elapsed;
    double rate = 0.0;
    // 250 frames in 4.0 seconds give 62.5, shown as 62.
    if (elapsed > 0.0 && std::isfinite(quotient))
        rate = std::min(std::floor(quotient), static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return time_text + "\t00" + number_text(rate) + "\nVrell Lib\t\tv1.0\n" + DEMO_CREDIT;
}

bool demo_frame(DemoLoop& loop) {
    // Past the largest count the frame counter starts again at 0, and the
    // average restarts with it; 2^31 is a multiple of 4, so the spawn cadence
    // of every fourth frame runs on unbroken.
    if (loop.frame_count == std::numeric_limits<std::int32_t>::max()) {
        loop.frame_count = 0;
        loop.start_time = clock_seconds();
    } else {
        loop.frame_count += 1;
    }

    std::int32_t wheel = 0;
    mouse_read(&loop.mouse_x, &loop.mouse_y, &wheel, &loop.mouse_buttons);

    // Tests the bursts left by the previous frame. The first burst after an empty table therefore
    // starts at the circling focus, and the focus follows the pointer from the next frame on.
    if (burst_count != 0) {
        loop.focus_x = loop.mouse_x;
        loop.focus_y = loop.mouse_y;
    } else {
        const double t1 = clock_seconds();
        // The free focus circles (400, 300) at radius 300.
        loop.focus_x = round_to_int32(std::cos(t1) * 600 / 2 + 400);
        const double t2 = clock_seconds();
        loop.focus_y = round_to_int32(std::sin(t2) * 600 / 2 + 300);
    }

    // One burst per four frames, each drawn for 199 frames, keeps at most 50 alive while a button
    // is held, well within the table.
    if (loop.mouse_buttons > 0 && loop.frame_count % 4 == 0)
        burst_add(static_cast<double>(loop.focus_x), static_cast<double>(loop.focus_y));
    // Runs after the add, so a new burst is first drawn at radius 4, not 0.
    burst_update();

    // Held until the overlay is printed, since burst_draw relies on the caller's lock; released
    // before the sleep.
    screen_lock();
    draw_box(nullptr, 0.0f, 0.0f, static_cast<float>(screen_width - 1), static_cast<float>(screen_height - 1),
             BACKGROUND_COLOR, 1);
    draw_circle(nullptr, 400.0f, 300.0f, 320.0f, DISC_COLOR, 1);
    burst_draw(sprite_image);

    const float fx = static_cast<float>(loop.focus_x);
    const float fy = static_cast<float>(loop.focus_y);
    draw_line(nullptr, 0.0f, 0.0f, fx, fy, LINE_COLOR);
    draw_line(nullptr, 0.0f, 600.0f, fx, fy, LINE_COLOR);
    draw_line(nullptr, 800.0f, 0.0f, fx, fy, LINE_COLOR);
    draw_line(nullptr, 800.0f, 600.0f, fx, fy, LINE_COLOR);

    const float scale = static_cast<float>(SPRITE_SIZE / sprite_image->width);
    draw_rotozoom(nullptr, loop.focus_x, loop.focus_y, sprite_image, scale, scale,
                  static_cast<float>(clock_seconds() * 2.0), -1, 255);

    const double reading = clock_seconds();
    const double elapsed = reading - loop.start_time;
    const std::string overlay = demo_overlay(loop.frame_count, elapsed, time_of_day());
    print_text(4, 4, overlay, TEXT_COLOR);
    screen_unlock(-1, -1);

    sleep_ms(FRAME_DELAY_MS);
    // Takes one reading per frame, after drawing, so the frame that reads Escape is still drawn in
    // full.
    return key_read() != std::string(1, KEY_ESCAPE);
}
