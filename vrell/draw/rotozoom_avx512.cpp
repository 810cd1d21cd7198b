// The blitter's rows with the linear spans in AVX-512 vectors of 16 pixels.
// This file is built with AVX-512F/BW/VL; it is only called on a CPU that
// has them and whose system saves their registers.
#include <vrell/draw/rotozoom_internal.h>

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
// GCC 12's AVX-512 intrinsics start many results from an undefined vector,
// which its flow analysis then reports as (maybe) used uninitialised
// wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#include <algorithm>

#include <vrell/draw/rotozoom_rows_internal.h>

namespace vrell {
namespace {

// Truths are mask registers, a bit a 32-bit lane (M) or 16-bit lane (M16):
// keyed texels and lanes past a run's end are left out by masked stores,
// which never touch the memory of the lanes they leave out.
struct Avx512 {
    using V = __m512i;
    using M = __mmask16;
    using M16 = __mmask32;
    static constexpr int LANES = 16;
    static constexpr bool MASKED_STORES = true;
    static V zero() { return _mm512_setzero_si512(); }
    static V ones() { return _mm512_set1_epi32(-1); }
    static V set1_32(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
    static V set1_16(std::uint16_t x) { return _mm512_set1_epi16(static_cast<short>(x)); }
    static V set1_64(std::uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
    static V lane_index() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static V loadu(const void* p) { return _mm512_loadu_si512(p); }
    static void storeu(void* p, V a) { _mm512_storeu_si512(p, a); }
    static V add32(V a, V b) { return _mm512_add_epi32(a, b); }
    static V mullo32(V a, V b) { return _mm512_mullo_epi32(a, b); }
    static V mul_epu32(V a, V b) { return _mm512_mul_epu32(a, b); }
    static V add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V madd16(V a, V b) { return _mm512_madd_epi16(a, b); }
    static V min16(V a, V b) { return _mm512_min_epi16(a, b); }
    static V max16(V a, V b) { return _mm512_max_epi16(a, b); }
    static V maddubs16(V a, V b) { return _mm512_maddubs_epi16(a, b); }
    static V add8(V a, V b) { return _mm512_add_epi8(a, b); }
    static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    template <int N> static V srli64(V a) { return _mm512_srli_epi64(a, N); }
    template <int N> static V slli64(V a) { return _mm512_slli_epi64(a, N); }
    template <int N> static V slli32(V a) { return _mm512_slli_epi32(a, N); }
    static V srai32_24(V a) { return _mm512_srai_epi32(a, 24); }
    static V srli16_8(V a) { return _mm512_srli_epi16(a, 8); }
    // WORDS: the words of each 128-bit quarter taken from b.
    template <int WORDS> static V blend16(V a, V b) {
        constexpr std::uint32_t QUARTER = WORDS & 0xFF;
        return _mm512_mask_blend_epi16(QUARTER * 0x01010101u, a, b);
    }
    static V unpacklo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    static V unpackhi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    static V packus16(V a, V b) { return _mm512_packus_epi16(a, b); }
    // Lane 0, or lane LANES / 2, in every lane.
    static V first_lane(V a) { return _mm512_broadcastd_epi32(_mm512_castsi512_si128(a)); }
    static V middle_lane(V a) { return _mm512_permutexvar_epi32(_mm512_set1_epi32(8), a); }
    static void quarters(V a, __m128i* out) {
        out[0] = _mm512_castsi512_si128(a);
        out[1] = _mm512_extracti32x4_epi32(a, 1);
        out[2] = _mm512_extracti32x4_epi32(a, 2);
        out[3] = _mm512_extracti32x4_epi32(a, 3);
    }
    static V from_quarters(const __m128i* q) {
        const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(q[0]), q[1], 1);
        const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(q[2]), q[3], 1);
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    }
    // Truths, and the arithmetic they steer.
    static M eq32(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
    static M16 gt16(V a, V b) { return _mm512_cmpgt_epi16_mask(a, b); }
    static M no_lanes() { return 0; }
    static M lanes_below(int n) { return static_cast<M>((1u << n) - 1); }
    static M mask_or(M a, M b) { return static_cast<M>(a | b); }
    static M mask_not(M a) { return static_cast<M>(~a); }
    static bool all(M m) { return m == 0xFFFF; }
    static int lane_bits(M m) { return m; }
    static V select(M m, V if_set, V if_clear) { return _mm512_mask_blend_epi32(m, if_clear, if_set); }
    static V zero_unless(M m, V a) { return _mm512_maskz_mov_epi32(m, a); }
    static V add16_where(M16 m, V a, V b) { return _mm512_mask_add_epi16(a, m, a, b); }
    static V sub16_where(M16 m, V a, V b) { return _mm512_mask_sub_epi16(a, m, a, b); }
    static V inc16_where(M16 m, V a) { return _mm512_mask_sub_epi16(a, m, a, ones()); }
    static V dec16_where(M16 m, V a) { return _mm512_mask_add_epi16(a, m, a, ones()); }
    static V load_where(const Color* p, M m) { return _mm512_maskz_loadu_epi32(m, p); }
    static void store_unless(Color* p, M kept, V a) { _mm512_mask_storeu_epi32(p, mask_not(kept), a); }
    // A source of up to 64 texels in four registers: a two-register permute
    // looks up each half, bit 5 of the index picks between them.
    static constexpr int TABLE_TEXELS = 64;
    struct Table {
        V part[4];
    };
    static Table load_table(const Color* p, int count) {
        Table t;
        for (int i = 0; i < 4; ++i) {
            const int n = std::clamp(count - 16 * i, 0, 16);
            t.part[i] = n > 0 ? _mm512_maskz_loadu_epi32(lanes_below(n), p + 16 * i) : zero();
        }
        return t;
    }
    static V look_up(const Table& t, V index) {
        const V low = _mm512_permutex2var_epi32(t.part[0], index, t.part[1]);
        const V high = _mm512_permutex2var_epi32(t.part[2], index, t.part[3]);
        return _mm512_mask_blend_epi32(_mm512_test_epi32_mask(index, set1_32(32)), low, high);
    }
};

using Avx512Rows = DoubleRows<DoubleLanes8, Avx512::LANES>;

void avx512_rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    VectorPath<Avx512, Avx512Rows>::rows(dst, call, first, last);
}

}  // namespace

extern const RotozoomRows ROTOZOOM_ROWS_AVX512 = avx512_rows;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_AVX512 = draw_set_up_spans<Avx512>;
extern const RotozoomRowSetUp ROTOZOOM_ROW_SET_UP_AVX512 = Avx512Rows::set_up;

}  // namespace vrell
#else
namespace vrell {
extern const RotozoomRows ROTOZOOM_ROWS_AVX512 = nullptr;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_AVX512 = nullptr;
extern const RotozoomRowSetUp ROTOZOOM_ROW_SET_UP_AVX512 = nullptr;
}
#endif
