// The unkeyed bands of a source: one pass over its texels.
#include <vrell/draw/rotozoom_internal.h>

#include <algorithm>

namespace vrell {

namespace {

constexpr std::int32_t UNITS = 10000;  // units per texel, as the walk counts them
constexpr Color KEY = MASK_COLOR & 0x00FFFFFFu;

// Band sides that cut size texels into at most UNKEYED_BANDS bands.
std::int32_t band_side(std::int32_t size) { return (size + UNKEYED_BANDS - 1) / UNKEYED_BANDS; }

// Widens band i's box to hold texels first to last of row y.
void widen(UnkeyedBandSet& set, int i, std::int32_t first, std::int32_t last, std::int32_t y) {
    const std::int32_t u_low = first * UNITS, u_high = (last + 1) * UNITS;
    const std::int32_t v_low = y * UNITS, v_high = (y + 1) * UNITS;
    if (!set.live[i]) {
        set.u_low[i] = u_low;
        set.u_high[i] = u_high;
        set.v_low[i] = v_low;
        set.v_high[i] = v_high;
        set.live[i] = -1;
        return;
    }
    set.u_low[i] = std::min(set.u_low[i], u_low);
    set.u_high[i] = std::max(set.u_high[i], u_high);
    set.v_low[i] = std::min(set.v_low[i], v_low);
    set.v_high[i] = std::max(set.v_high[i], v_high);
}

}  // namespace

bool rotozoom_unkeyed_bands(const RotozoomPixels& src, UnkeyedBands& bands) {
    if (src.pixels == nullptr || src.width <= 0 || src.height <= 0 || src.width > 32767 || src.height > 32767)
        return false;
    bands = UnkeyedBands{};  // every band empty
    const std::int32_t row_side = band_side(src.height);
    const std::int32_t column_side = band_side(src.width);
    for (std::int32_t y = 0; y < src.height; ++y) {
        const Color* row = src.pixels + static_cast<std::ptrdiff_t>(y) * src.row_words;
        const int r = y / row_side;
        for (std::int32_t x0 = 0, c = 0; x0 < src.width; x0 += column_side, ++c) {
            const std::int32_t x1 = std::min(x0 + column_side, src.width);
            std::int32_t first = -1;
            std::int32_t last = -1;
            for (std::int32_t x = x0; x < x1; ++x)
                if ((row[x] & 0x00FFFFFFu) != KEY) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) continue;
            widen(bands.rows, r, first, last, y);
            widen(bands.columns, c, first, last, y);
        }
    }
    return true;
}

}  // namespace vrell
