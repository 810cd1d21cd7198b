// The blitter's rows with the linear spans in SSE4.1 vectors of 4 pixels.
// This file is built with -msse4.1; it is only called on a CPU that has it.
#include <vrell/draw/rotozoom_internal.h>

#if defined(__SSE4_1__)
#include <smmintrin.h>

#include <vrell/draw/rotozoom_simd_internal.h>

namespace vrell {
namespace {

struct Sse4 {
    using V = __m128i;
    static constexpr int LANES = 4;
    static constexpr int ALL_BITS = 0xFFFF;
    static V zero() { return _mm_setzero_si128(); }
    static V set1_32(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static V set1_16(std::uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static V load(const void* p) { return _mm_load_si128(static_cast<const V*>(p)); }
    static V loadu(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void store(void* p, V a) { _mm_store_si128(static_cast<V*>(p), a); }
    static void storeu(void* p, V a) { _mm_storeu_si128(static_cast<V*>(p), a); }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V cmpgt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V srli16_8(V a) { return _mm_srli_epi16(a, 8); }
    static V madd16(V a, V b) { return _mm_madd_epi16(a, b); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V cmpeq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    // All ones in lanes 0 to n - 1.
    static V lanes_below(int n) { return _mm_cmpgt_epi32(set1_32(static_cast<std::uint32_t>(n)), _mm_setr_epi32(0, 1, 2, 3)); }
    static V ones() { const V z = zero(); return _mm_cmpeq_epi32(z, z); }
    static V slli32_8(V a) { return _mm_slli_epi32(a, 8); }
    static V slli32_24(V a) { return _mm_slli_epi32(a, 24); }
    static V srai32_24(V a) { return _mm_srai_epi32(a, 24); }
    static V unpacklo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static V unpackhi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static V packus16(V a, V b) { return _mm_packus_epi16(a, b); }
    static V add8(V a, V b) { return _mm_add_epi8(a, b); }
    static V maddubs16(V a, V b) { return _mm_maddubs_epi16(a, b); }
    static V set1_64(std::uint64_t x) { return _mm_set1_epi64x(static_cast<long long>(x)); }
    static V blendv8(V a, V b, V mask) { return _mm_blendv_epi8(a, b, mask); }
    // Lane 0, or lane LANES / 2, in every lane.
    static V first_lane(V a) { return _mm_shuffle_epi32(a, 0x00); }
    static V middle_lane(V a) { return _mm_shuffle_epi32(a, 0xAA); }
    // floor(units / 10000) as (units * M) >> 45, M = ceil(2^45 / 10000) =
    // 3518437209: M * 10000 - 2^45 = 1168, so for units below 2^31 the
    // product overshoots units / 10000 by less than 2^31 * 1168 / 2^45 /
    // 10000 < 1 / 10000, which carries no remainder up to 9999 past the next
    // quotient. Lanes outside that range are never read.
    static constexpr std::uint32_t PER_UNIT_MAGIC = 3518437209u;
    // Lane i: texel * 10000 + accumulator of pixel i, split into 16-bit
    // (quotient, remainder) pairs, u low and v high. The 64-bit products of
    // the even and the odd lanes hold their quotients at bit 45; each is
    // shifted straight into its word, so the pairs take word blends only.
    static void lane_starts(std::uint32_t u, std::uint32_t u_step, std::uint32_t v, std::uint32_t v_step, V& q,
                            V& rem) {
        const V index = _mm_setr_epi32(0, 1, 2, 3);
        const V lane_u = _mm_add_epi32(set1_32(u), _mm_mullo_epi32(index, set1_32(u_step)));
        const V lane_v = _mm_add_epi32(set1_32(v), _mm_mullo_epi32(index, set1_32(v_step)));
        const V magic = set1_32(PER_UNIT_MAGIC);
        const V u_even = _mm_mul_epu32(lane_u, magic);
        const V u_odd = _mm_mul_epu32(_mm_srli_epi64(lane_u, 32), magic);
        const V v_even = _mm_mul_epu32(lane_v, magic);
        const V v_odd = _mm_mul_epu32(_mm_srli_epi64(lane_v, 32), magic);
        // Words of each 64-bit pair of lanes: 0 even u, 1 even v, 2 odd u, 3 odd v.
        const V even = _mm_blend_epi16(_mm_srli_epi64(u_even, 45), _mm_srli_epi64(v_even, 29), 0x22);
        const V odd = _mm_blend_epi16(_mm_srli_epi64(u_odd, 13), _mm_slli_epi64(v_odd, 3), 0x88);
        q = _mm_blend_epi16(even, odd, 0xCC);
        // The remainders are below 2^16, so the low words of the units give them.
        const V units = _mm_blend_epi16(lane_u, _mm_slli_epi32(lane_v, 16), 0xAA);
        rem = _mm_sub_epi16(units, _mm_mullo_epi16(q, set1_16(FRACTION_UNITS)));
    }
    static int movemask8(V a) { return _mm_movemask_epi8(a); }
    // The indices leave the vector two at a time (each 64-bit move carries
    // two), which halves the transfers out of it.
    [[gnu::always_inline]] static V gather(const Color* base, V index) {
        const auto at = [base](std::uint64_t pair, int which) {
            return static_cast<int>(base[static_cast<std::uint32_t>(pair >> (32 * which))]);
        };
        const auto p0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(index));
        const auto p1 = static_cast<std::uint64_t>(_mm_extract_epi64(index, 1));
        __m128i a = _mm_cvtsi32_si128(at(p0, 0));
        a = _mm_insert_epi32(a, at(p0, 1), 1);
        a = _mm_insert_epi32(a, at(p1, 0), 2);
        return _mm_insert_epi32(a, at(p1, 1), 3);
    }
};

void sse4_rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    VectorPath<Sse4>::rows(dst, call, first, last);
}

}  // namespace

extern const RotozoomRows ROTOZOOM_ROWS_SSE4 = sse4_rows;

}  // namespace vrell
#else
namespace vrell {
extern const RotozoomRows ROTOZOOM_ROWS_SSE4 = nullptr;
}
#endif
