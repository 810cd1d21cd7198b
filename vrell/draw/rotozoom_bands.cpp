// The unkeyed bands of a source: one pass over its texels.
#include <vrell/draw/rotozoom_internal.h>

#include <algorithm>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrell {

namespace {

constexpr std::int32_t UNITS = 10000;  // units per texel, as the walk counts them
constexpr Color KEY = MASK_COLOR & 0x00FFFFFFu;

// Band sides that cut size texels into at most UNKEYED_BANDS bands.
std::int32_t band_side(std::int32_t size) { return (size + UNKEYED_BANDS - 1) / UNKEYED_BANDS; }

// Bit x of a row's words: whether texel x is unkeyed. Four texels a step
// where SSE2 is at hand (every x86-64 CPU), and without branches either way.
void unkeyed_bits(const Color* row, std::int32_t width, std::uint64_t* words) {
    for (std::int32_t at = 0; at < width; at += 64) {
        const std::int32_t n = std::min(64, width - at);
        std::uint64_t word = 0;
        std::int32_t j = 0;
#if defined(__SSE2__)
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        const __m128i key = _mm_set1_epi32(static_cast<int>(KEY));
        for (; j + 4 <= n; j += 4) {
            const __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at + j));
            const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(texels, colour), key);
            word |= static_cast<std::uint64_t>(~_mm_movemask_ps(_mm_castsi128_ps(keyed)) & 15) << j;
        }
#endif
        for (; j < n; ++j) word |= static_cast<std::uint64_t>((row[at + j] & 0x00FFFFFFu) != KEY) << j;
        words[at / 64] = word;
    }
}

// The first and last set bit of words in [from, to); false when none is.
bool set_bits(const std::uint64_t* words, std::int32_t from, std::int32_t to, std::int32_t& first,
              std::int32_t& last) {
    const auto word_at = [&](std::int32_t k) {
        std::uint64_t w = words[k];
        if (k == from / 64) w &= ~std::uint64_t{0} << (from % 64);
        if (k == (to - 1) / 64 && to % 64 != 0) w &= ~(~std::uint64_t{0} << (to % 64));
        return w;
    };
    std::int32_t k = from / 64;
    while (k <= (to - 1) / 64 && word_at(k) == 0) ++k;
    if (k > (to - 1) / 64) return false;
    first = k * 64 + std::countr_zero(word_at(k));
    k = (to - 1) / 64;
    while (word_at(k) == 0) --k;
    last = k * 64 + 63 - std::countl_zero(word_at(k));
    return true;
}

}  // namespace

bool rotozoom_unkeyed_bands(const RotozoomPixels& src, UnkeyedBands& bands) {
    if (src.pixels == nullptr || src.width <= 0 || src.height <= 0 || src.width > 32767 || src.height > 32767)
        return false;
    bands = UnkeyedBands{};  // every band empty
    const std::int32_t w = src.width;
    const std::int32_t row_side = band_side(src.height);
    const std::int32_t column_side = band_side(w);
    const std::size_t word_count = static_cast<std::size_t>(w + 63) / 64;
    // This row's bits, the bits of the row band so far, and of every row so far.
    static thread_local std::vector<std::uint64_t> row, band, all;
    row.assign(word_count, 0);
    band.assign(word_count, 0);
    all.assign(word_count, 0);
    UnkeyedBandSet& rows = bands.rows;
    UnkeyedBandSet& columns = bands.columns;
    // A row band's u bounds: its rows' bits together.
    const auto close_band = [&](int r) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (rows.live[r] && set_bits(band.data(), 0, w, first, last)) {
            rows.u_low[r] = first * UNITS;
            rows.u_high[r] = (last + 1) * UNITS;
        }
        std::fill(band.begin(), band.end(), 0);
    };
    for (std::int32_t y = 0; y < src.height; ++y) {
        const int r = y / row_side;
        if (y > 0 && y % row_side == 0) close_band(r - 1);
        unkeyed_bits(src.pixels + static_cast<std::ptrdiff_t>(y) * src.row_words, w, row.data());
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < word_count; ++k) {
            any |= row[k];
            band[k] |= row[k];
            all[k] |= row[k];
        }
        if (any == 0) continue;
        // Rows come in order: a band's first row with a bit sets its low
        // bound, every later one its high bound.
        if (!rows.live[r]) rows.v_low[r] = y * UNITS;
        rows.v_high[r] = (y + 1) * UNITS;
        rows.live[r] = -1;
        for (std::int32_t x0 = 0, c = 0; x0 < w; x0 += column_side, ++c) {
            std::int32_t first = 0;
            std::int32_t last = 0;
            if (!set_bits(row.data(), x0, std::min(x0 + column_side, w), first, last)) continue;
            if (!columns.live[c]) columns.v_low[c] = y * UNITS;
            columns.v_high[c] = (y + 1) * UNITS;
            columns.live[c] = -1;
        }
    }
    close_band((src.height - 1) / row_side);
    // A column band's u bounds: its columns' bits over every row.
    for (std::int32_t x0 = 0, c = 0; x0 < w; x0 += column_side, ++c) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!columns.live[c] || !set_bits(all.data(), x0, std::min(x0 + column_side, w), first, last)) continue;
        columns.u_low[c] = first * UNITS;
        columns.u_high[c] = (last + 1) * UNITS;
    }
    return true;
}

}  // namespace vrell
