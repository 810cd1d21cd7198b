// Ring bursts: expanding rings of translucent, spinning copies of the sprite.
// A fixed table; live bursts fill its first burst_count slots without gaps.
#pragma once

#include <cstdint>

#include <vrell/runtime/image.h>

struct Burst {
    double x;            // ring centre, screen pixels
    double y;
    double radius;       // 0 when added, +4 per update
    std::int32_t life;   // updates left, 200 when added
};

inline constexpr std::int32_t MAX_BURSTS = 200;
inline constexpr std::int32_t BURST_LIFE = 200;
inline constexpr double BURST_GROWTH = 4.0;

extern Burst bursts[MAX_BURSTS];
extern std::int32_t burst_count;

// Appends a burst at (x, y); dropped silently when the table is full.
void burst_add(double x, double y);

// Grows and ages every live burst, then removes the dead ones by moving the
// last live record into the freed slot (so slot order is not creation order).
void burst_update();

// Draws every live burst on the screen as a ring of 65 copies of sprite; the
// caller holds the frame-buffer lock.
void burst_draw(const vrell::Image* sprite);
