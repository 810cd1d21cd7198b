// Internal: the pieces of draw_rotozoom that its tests and fast paths share.
#pragma once

#include <cstdint>

namespace vrell {

// One corner of the sprite's quadrilateral: target position (relative to the
// centre until it is placed, then absolute and whole) and the texel there.
// Corners 0 to 3 start at the source's top-left, top-right, bottom-right and
// bottom-left, clockwise on the screen.
struct Corner {
    float x;
    float y;
    float u;
    float v;
};

// The walk down one side of the outline, one target row at a time. Side 0
// goes through the corners in falling index order (the left outline), side 1
// in rising order (the right outline).
struct EdgeState {
    float x;
    float u;
    float v;
    float dx;
    float du;
    float dv;
    std::int32_t end;  // the corner at which the current edge ends
};

// The range of reduced angles: 2 pi cut after seven decimals.
inline constexpr double ROTOZOOM_ANGLE_PERIOD = 6.2831853;

// The angle reduction draw_rotozoom uses: the result is in [0, period) and
// equal, bit for bit, to the literal one-step-at-a-time reduction for every
// angle of magnitude up to 2^27. Other periods than the blitter's serve to test
// rounding ties, which 6.2831853 never meets; the period must lie in (4, 8].
// Returns NaN for a non-finite angle or an unsupported period.
float rotozoom_reduce_angle(float angle, double period = ROTOZOOM_ANGLE_PERIOD);

}  // namespace vrell
