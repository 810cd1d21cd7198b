// Seeded random numbers for the blitter's tests: the same sequence on every
// platform and library.
#pragma once

#include <cmath>
#include <cstdint>

// splitmix64: the same numbers on every platform and library.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    std::int32_t range(std::int32_t lo, std::int32_t hi) {  // lo..hi inclusive
        return lo + static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(int percent) { return range(0, 99) < percent; }
    // (1 + fraction) * 2^exponent with exponent in lo..hi: exact, no libm.
    float spread(int lo, int hi) {
        const float mantissa = 1.0f + static_cast<float>(next() >> 41) / 8388608.0f;
        return std::ldexp(mantissa, range(lo, hi));
    }
};
