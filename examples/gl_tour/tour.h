// The scene of the OpenGL tour: every procedure of the OpenGL back end in one
// 800 x 600 frame. gl_tour shows it in a window; tools/gl_screenshot draws it
// headless into the PNG beside this file.
#pragma once

#include <cstdint>
#include <string>

struct Tour {
    std::int32_t sprite = 0;  // the sprite's texture
};

constexpr std::int32_t TOUR_WIDTH = 800;
constexpr std::int32_t TOUR_HEIGHT = 600;

// Opens the OpenGL screen (a window, or headless with VRELL_HEADLESS) and
// makes the sprite's texture. False with the reason in why.
bool tour_open(const char* sprite_path, Tour& tour, std::string& why);

// Draws frame number frame at t seconds (not flipped).
void tour_frame(const Tour& tour, double t, std::int64_t frame);
