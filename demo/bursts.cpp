#include "demo/bursts.h"

#include <cmath>
#include <iterator>
#include <span>
#include <utility>

#include <vrell/draw/rotozoom.h>
#include <vrell/runtime/clock.h>
#include <vrell/runtime/rounding.h>

using namespace vrell;

Burst bursts[MAX_BURSTS];
std::int32_t burst_count = 0;

namespace {
constexpr double RING_STEP = 0.09817477042468103;  // pi / 32
constexpr double FULL_TURN = 6.283185307179586;    // 2 pi
constexpr double RING_SPRITE_SIZE = 56.5685424949238;
constexpr std::int32_t RING_OPACITY = 100;
constexpr std::int32_t RING_SPRITES = 65;  // a = 0, pi / 32, ... 64 pi / 32

// A ring's sprites, in drawing order, by the cosine and sine of their angle.
// The angles are the same for every ring, so these are worked out once.
struct RingSpot {
    double cos_a;
    double sin_a;
};
struct RingSpots {
    RingSpot spots[RING_SPRITES];
    std::int32_t count = 0;
};
std::span<const RingSpot> ring_spots() {
    static const RingSpots ring = [] {
        RingSpots r;
        // Repeated addition leaves a just below 2 pi after 64 steps, so each
        // ring has 65 sprites and the first spot is drawn twice.
        double a = 0.0;
        do {
            if (r.count < RING_SPRITES) r.spots[r.count++] = {std::cos(a), std::sin(a)};
            a = a + RING_STEP;
        } while (a <= FULL_TURN);
        return r;
    }();
    return {ring.spots, static_cast<std::size_t>(ring.count)};
}

// One frame's ring sprites, in drawing order: every ring, each sprite with
// its own clock reading, then drawn as one batch.
RotozoomCall ring_calls[MAX_BURSTS * RING_SPRITES];
}  // namespace

void burst_add(double x, double y) {
    if (burst_count == MAX_BURSTS) return;
    ++burst_count;
    bursts[burst_count - 1] = {x, y, 0.0, BURST_LIFE};
}

void burst_update() {
    const std::int32_t count = burst_count;
    for (std::int32_t i = 0; i < count; ++i) {
        bursts[i].radius = BURST_GROWTH + bursts[i].radius;
        bursts[i].life -= 1;
    }
    // The record swapped into a freed slot is examined again before moving on.
    std::int32_t i = 0;
    while (i < burst_count) {
        if (bursts[i].life > 0) {
            ++i;
        } else {
            std::swap(bursts[i], bursts[burst_count - 1]);
            --burst_count;
        }
    }
}

void burst_draw(const Image* sprite) {
    const std::int32_t count = burst_count;
    std::size_t calls = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const Burst& b = bursts[i];
        for (const RingSpot& spot : ring_spots()) {
            const float scale = static_cast<float>(RING_SPRITE_SIZE / sprite->width);
            if (calls < std::size(ring_calls))
                ring_calls[calls++] = {round_to_int32(spot.cos_a * b.radius + b.x),
                                       round_to_int32(spot.sin_a * b.radius + b.y),
                                       sprite,
                                       scale,
                                       scale,
                                       static_cast<float>(clock_seconds()),
                                       -1,
                                       RING_OPACITY};
        }
    }
    // The same pixels as drawing each sprite in turn, split over threads.
    draw_rotozoom_batch(nullptr, std::span<const RotozoomCall>(ring_calls, calls));
}
