// The blitter's rows with the linear spans in AVX2 vectors of 8 pixels. This
// file is built with -mavx2; it is only called on a CPU that has AVX2.
#include <vrell/draw/rotozoom_internal.h>

#if defined(__AVX2__)
#include <immintrin.h>

#include <vrell/draw/rotozoom_simd_internal.h>

namespace vrell {
namespace {

struct Avx2 {
    using V = __m256i;
    static constexpr int LANES = 8;
    static constexpr int ALL_BITS = -1;
    static V zero() { return _mm256_setzero_si256(); }
    static V set1_32(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static V set1_16(std::uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static V load(const void* p) { return _mm256_load_si256(static_cast<const V*>(p)); }
    static V loadu(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void store(void* p, V a) { _mm256_store_si256(static_cast<V*>(p), a); }
    static void storeu(void* p, V a) { _mm256_storeu_si256(static_cast<V*>(p), a); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V cmpgt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V srli16_8(V a) { return _mm256_srli_epi16(a, 8); }
    static V madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V cmpeq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    // All ones in lanes 0 to n - 1.
    static V lanes_below(int n) { return _mm256_cmpgt_epi32(set1_32(static_cast<std::uint32_t>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
    static V ones() { const V z = zero(); return _mm256_cmpeq_epi32(z, z); }
    static V slli32_8(V a) { return _mm256_slli_epi32(a, 8); }
    static V slli32_24(V a) { return _mm256_slli_epi32(a, 24); }
    static V srai32_24(V a) { return _mm256_srai_epi32(a, 24); }
    static V unpacklo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V unpackhi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V blendv8(V a, V b, V mask) { return _mm256_blendv_epi8(a, b, mask); }
    // Lane i: texel * 10000 + accumulator of pixel i, split into
    // (quotient, remainder) pairs, u low and v high.
    static V split(V units) {
        const __m256d per = _mm256_set1_pd(PER_UNIT);
        const __m256d lo = _mm256_floor_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(units)), per));
        const __m256d hi = _mm256_floor_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(units, 1)), per));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(lo)), _mm256_cvttpd_epi32(hi), 1);
    }
    static void lane_starts(std::uint32_t u, std::uint32_t u_step, std::uint32_t v, std::uint32_t v_step, V& q,
                            V& rem) {
        const V index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const V lane_u = _mm256_add_epi32(set1_32(u), _mm256_mullo_epi32(index, set1_32(u_step)));
        const V lane_v = _mm256_add_epi32(set1_32(v), _mm256_mullo_epi32(index, set1_32(v_step)));
        const V qu = split(lane_u);
        const V qv = split(lane_v);
        const V units = set1_32(FRACTION_UNITS);
        const V ru = _mm256_sub_epi32(lane_u, _mm256_mullo_epi32(qu, units));
        const V rv = _mm256_sub_epi32(lane_v, _mm256_mullo_epi32(qv, units));
        q = _mm256_or_si256(qu, _mm256_slli_epi32(qv, 16));
        rem = _mm256_or_si256(ru, _mm256_slli_epi32(rv, 16));
    }
    static int movemask8(V a) { return _mm256_movemask_epi8(a); }
    // Eight scalar loads with inserts: on the CPUs at hand no slower than the
    // gather instruction.
    static V gather(const Color* base, V index) {
        const __m128i lo = _mm256_castsi256_si128(index);
        const __m128i hi = _mm256_extracti128_si256(index, 1);
        __m128i a = _mm_cvtsi32_si128(static_cast<int>(base[_mm_cvtsi128_si32(lo)]));
        a = _mm_insert_epi32(a, static_cast<int>(base[_mm_extract_epi32(lo, 1)]), 1);
        a = _mm_insert_epi32(a, static_cast<int>(base[_mm_extract_epi32(lo, 2)]), 2);
        a = _mm_insert_epi32(a, static_cast<int>(base[_mm_extract_epi32(lo, 3)]), 3);
        __m128i b = _mm_cvtsi32_si128(static_cast<int>(base[_mm_cvtsi128_si32(hi)]));
        b = _mm_insert_epi32(b, static_cast<int>(base[_mm_extract_epi32(hi, 1)]), 1);
        b = _mm_insert_epi32(b, static_cast<int>(base[_mm_extract_epi32(hi, 2)]), 2);
        b = _mm_insert_epi32(b, static_cast<int>(base[_mm_extract_epi32(hi, 3)]), 3);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    }
};

void avx2_rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    VectorPath<Avx2>::rows(dst, call, first, last);
}

}  // namespace

extern const RotozoomRows ROTOZOOM_ROWS_AVX2 = avx2_rows;

}  // namespace vrell
#else
namespace vrell {
extern const RotozoomRows ROTOZOOM_ROWS_AVX2 = nullptr;
}
#endif
