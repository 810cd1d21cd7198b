// The demo: start-up and one frame of the scene, so that main() and the tests
// drive the same code. main() is start-up, then frames until Escape.
//
// The sprite is scaled by its width alone: every sprite is drawn
// 141.42 / width times its size on both axes, so a tall, narrow sprite makes
// tall sprites. A 1 x 700 sprite becomes 141 x 99,000 pixels, and every ring
// sprite crosses the whole window: about 500 ms a frame with 50 rings. The
// demo's own sprite is 128 x 128.
//
// Start-up fails with one line on stderr when the sprite gives no image, and
// says why: no such file, unreadable (with the system's reason), not a
// regular file, or a size the loader refuses (with the size read).
#pragma once

#include <cstdint>
#include <string>

#include <vrell/runtime/image.h>

inline constexpr const char* SPRITE_PATH = "../intensity.bmp";
inline constexpr const char* DEMO_CREDIT = "Made by the Vrell team";

extern std::int32_t screen_width;
extern std::int32_t screen_height;
extern vrell::Image* sprite_image;

// State of the frame loop, owned by the entry point.
struct DemoLoop {
    std::int32_t frame_count = 0;
    double start_time = 0.0;
    std::int32_t mouse_x = 0;
    std::int32_t mouse_y = 0;
    std::int32_t mouse_buttons = 0;
    std::int32_t focus_x = 0;
    std::int32_t focus_y = 0;
};

// Starts the runtime, opens the 800 x 600 window, loads the sprite, places the
// pointer and takes the start time. On failure prints one line on stderr
// saying what failed and why, and returns false.
bool demo_start(int argc, char** argv, DemoLoop& loop);

// Runs one frame. Returns false once the frame has read Escape.
bool demo_frame(DemoLoop& loop);

// The overlay text for a frame: time of day, frame rate, banner.
std::string demo_overlay(std::int32_t frame_count, double elapsed, const std::string& time_text);

