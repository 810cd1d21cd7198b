// Rounding a double to a whole number the way every Vrell call does: to the
// nearest, ties to even.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vrell {

// The nearest whole number, halves to the even one (under the default
// rounding mode, as std::nearbyint). Done inline: the library call would cost
// more than the rest of a short row of the blitter.
inline double round_half_even(double value) {
    constexpr double TWO_POW_52 = 4503599627370496.0;
    // Beyond 2^52 every double is whole already (and NaN, infinities pass).
    if (!(std::fabs(value) < TWO_POW_52)) return value;
    // Adding and taking off 2^52 leaves the nearest whole number, ties to even.
    const double magnitude = (std::fabs(value) + TWO_POW_52) - TWO_POW_52;
    return std::copysign(magnitude, value);
}

// round_half_even as a 32-bit integer, clamped into its range; NaN gives 0.
inline std::int32_t round_to_int32(double value) {
    if (std::isnan(value)) return 0;
    const double r = round_half_even(value);
    if (r <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (r >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

}  // namespace vrell
