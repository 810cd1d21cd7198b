// The demo's ring-burst scene W1 as the benchmarks draw it: 50 rings of 65
// sprites about the window centre, placed as the demo places them, with
// angles standing in for its clock readings. Shared so that every back end
// draws the very same sprites.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct Sprite {
    std::int32_t x, y;
    float angle;
};

inline std::vector<Sprite> ring_sprites() {
    std::vector<Sprite> out;
    for (int ring = 0; ring < 50; ++ring) {
        const double radius = 4.0 + 16.0 * ring;
        double a = 0.0;
        do {
            const auto x = static_cast<std::int32_t>(std::nearbyint(std::cos(a) * radius + 400.0));
            const auto y = static_cast<std::int32_t>(std::nearbyint(std::sin(a) * radius + 300.0));
            out.push_back({x, y, static_cast<float>(1000.0 + 0.37 * static_cast<double>(out.size()))});
            a = a + 0.09817477042468103;
        } while (a <= 6.283185307179586);
    }
    return out;
}
