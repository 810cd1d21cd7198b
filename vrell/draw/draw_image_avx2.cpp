// The rows of draw_image and draw_image_alpha in AVX2 vectors, eight pixels
// at a time, writing exactly what the plain rows write:
// - onto opaque pixels (alpha 255, a frame buffer's) each colour byte is
//   blended in a 16-bit lane, where every product and sum fits: the
//   blitter's Cd * (256 - a) + Cs * a <= 65280, shifted right by 8, and the
//   alpha draw's e * Cs + (255 - e) * Cd <= 65025, divided by 255 with
//   rounding as ((v + 128) + ((v + 128) >> 8)) >> 8, which is
//   (v + 127) / 255 for every v up to 65535;
// - a group of eight with any other destination alpha takes the plain rule
//   pixel by pixel, and so do the pixels after the last whole group.
// Each function carries its own target attribute, so nothing compiled for
// AVX2 can stand in for plain code elsewhere.
#include <vrell/draw/draw_image_internal.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VRELL_IMAGE_AVX2 1
#endif

namespace vrell {

#if VRELL_IMAGE_AVX2

namespace {
[[gnu::target("avx2")]] inline __m256i load(const Color* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
[[gnu::target("avx2")]] inline void store(Color* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Lanes whose whole 32 bits are all ones, as a byte mask.
[[gnu::target("avx2")]] inline bool all_lanes(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }

// (v + 127) / 255 in each 16-bit lane, v up to 65535.
[[gnu::target("avx2")]] inline __m256i div255(__m256i v) {
    const __m256i t = _mm256_add_epi16(v, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Each pixel's alpha word copied into its four 16-bit lanes.
[[gnu::target("avx2")]] inline __m256i spread_alpha(__m256i pixels16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}
}  // namespace

bool image_rows_avx2_available() { return __builtin_cpu_supports("avx2"); }

[[gnu::target("avx2")]] void image_row_avx2(Color* dst, const Color* src, std::int32_t count, bool keyed,
                                            std::uint32_t opacity) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i key_bits = _mm256_set1_epi32(static_cast<int>(IMAGE_KEY_BITS));
    const __m256i colour_bits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_set1_epi16(static_cast<short>(256 - opacity));
    const __m256i take = _mm256_set1_epi16(static_cast<short>(opacity));
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = load(src + i);
        const __m256i d = load(dst + i);
        const __m256i skip = keyed ? _mm256_cmpeq_epi32(_mm256_and_si256(s, colour_bits), key_bits) : zero;
        __m256i out;
        if (opacity == 255) {
            out = s;
        } else {
            const __m256i ad = _mm256_and_si256(d, alpha);
            const __m256i opaque = _mm256_cmpeq_epi32(ad, alpha);
            const __m256i clear = _mm256_cmpeq_epi32(ad, zero);
            if (!all_lanes(_mm256_or_si256(_mm256_or_si256(opaque, clear), skip))) {
                image_row_plain(dst + i, src + i, 8, keyed, opacity);
                continue;
            }
            const __m256i lo = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep),
                                 _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), take)),
                8);
            const __m256i hi = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep),
                                 _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), take)),
                8);
            const __m256i blended = _mm256_or_si256(_mm256_packus_epi16(lo, hi), alpha);
            out = _mm256_blendv_epi8(blended, s, clear);
        }
        store(dst + i, _mm256_blendv_epi8(out, d, skip));
    }
    image_row_plain(dst + i, src + i, count - i, keyed, opacity);
}

[[gnu::target("avx2")]] void image_alpha_row_avx2(Color* dst, const Color* src, std::int32_t count,
                                                  std::uint32_t opacity) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(opacity));
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = load(src + i);
        const __m256i as = _mm256_and_si256(s, alpha);
        // Wholly clear texels leave their pixels; at full opacity wholly
        // opaque ones replace them.
        if (all_lanes(_mm256_cmpeq_epi32(as, zero))) continue;
        if (opacity == 255 && all_lanes(_mm256_cmpeq_epi32(as, alpha))) {
            store(dst + i, s);
            continue;
        }
        const __m256i d = load(dst + i);
        if (!all_lanes(_mm256_cmpeq_epi32(_mm256_and_si256(d, alpha), alpha))) {
            image_alpha_row_plain(dst + i, src + i, 8, opacity);
            continue;
        }
        const __m256i s_lo = _mm256_unpacklo_epi8(s, zero);
        const __m256i s_hi = _mm256_unpackhi_epi8(s, zero);
        __m256i e_lo = spread_alpha(s_lo);
        __m256i e_hi = spread_alpha(s_hi);
        if (opacity != 255) {
            e_lo = div255(_mm256_mullo_epi16(e_lo, scale));
            e_hi = div255(_mm256_mullo_epi16(e_hi, scale));
        }
        const __m256i lo = div255(_mm256_add_epi16(
            _mm256_mullo_epi16(s_lo, e_lo), _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, e_lo))));
        const __m256i hi = div255(_mm256_add_epi16(
            _mm256_mullo_epi16(s_hi, e_hi), _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, e_hi))));
        store(dst + i, _mm256_or_si256(_mm256_packus_epi16(lo, hi), alpha));
    }
    image_alpha_row_plain(dst + i, src + i, count - i, opacity);
}

#else

bool image_rows_avx2_available() { return false; }
void image_row_avx2(Color* dst, const Color* src, std::int32_t count, bool keyed, std::uint32_t opacity) {
    image_row_plain(dst, src, count, keyed, opacity);
}
void image_alpha_row_avx2(Color* dst, const Color* src, std::int32_t count, std::uint32_t opacity) {
    image_alpha_row_plain(dst, src, count, opacity);
}

#endif

}  // namespace vrell
