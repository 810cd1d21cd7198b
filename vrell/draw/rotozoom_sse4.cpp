// The blitter's rows with the linear spans in SSE4.1 vectors of 4 pixels.
// This file is built with -msse4.1; it is only called on a CPU that has it.
#include <vrell/draw/rotozoom_internal.h>

#if defined(__SSE4_1__)
#include <smmintrin.h>

#include <vrell/draw/rotozoom_simd_internal.h>

namespace vrell {
namespace {

// Truths are vectors of all ones or zeros, 32 bits a lane (M) or 16 (M16).
struct Sse4 {
    using V = __m128i;
    using M = __m128i;
    using M16 = __m128i;
    static constexpr int LANES = 4;
    // No store here can skip a lane: store_unless reads and rewrites all 16 bytes and load_where
    // ignores its mask, so both need four whole pixels of valid memory at p, kept lanes included.
    static constexpr bool MASKED_STORES = false;
    static V zero() { return _mm_setzero_si128(); }
    static V ones() { const V z = zero(); return _mm_cmpeq_epi32(z, z); }
    static V set1_32(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static V set1_16(std::uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static V set1_64(std::uint64_t x) { return _mm_set1_epi64x(static_cast<long long>(x)); }
    static V lane_index() { return _mm_setr_epi32(0, 1, 2, 3); }
    static V loadu(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void storeu(void* p, V a) { _mm_storeu_si128(static_cast<V*>(p), a); }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V mullo32(V a, V b) { return _mm_mullo_epi32(a, b); }
    // Multiplies lanes 0 and 2 only, into two full 64-bit products; lanes 1 and 3 have to be
    // shifted down first, as srli64<32> does.
    static V mul_epu32(V a, V b) { return _mm_mul_epu32(a, b); }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V madd16(V a, V b) { return _mm_madd_epi16(a, b); }
    static V min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V max16(V a, V b) { return _mm_max_epi16(a, b); }
    // The operands are not interchangeable: a's bytes count as unsigned, b's as signed, and each
    // sum of two products saturates to a signed 16 bits.
    static V maddubs16(V a, V b) { return _mm_maddubs_epi16(a, b); }
    static V add8(V a, V b) { return _mm_add_epi8(a, b); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    template <int N> static V srli64(V a) { return _mm_srli_epi64(a, N); }
    template <int N> static V slli64(V a) { return _mm_slli_epi64(a, N); }
    template <int N> static V slli32(V a) { return _mm_slli_epi32(a, N); }
    // The shift copies the sign, so a top byte of 0xFF becomes -1, not 255.
    static V srai32_24(V a) { return _mm_srai_epi32(a, 24); }
    static V srli16_8(V a) { return _mm_srli_epi16(a, 8); }
    // Bit i of WORDS takes word i from b, else from a: 0xCC takes 32-bit lanes 1 and 3 from b.
    template <int WORDS> static V blend16(V a, V b) { return _mm_blend_epi16(a, b, WORDS); }
    static V unpacklo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static V unpackhi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    // Words are read as signed and clamped to 0 to 255; a's fill the low eight bytes, so packing
    // the unpacklo8 and unpackhi8 halves restores the pixel order.
    static V packus16(V a, V b) { return _mm_packus_epi16(a, b); }
    // Lane 0, or lane LANES / 2, in every lane.
    static V first_lane(V a) { return _mm_shuffle_epi32(a, 0x00); }
    static V middle_lane(V a) { return _mm_shuffle_epi32(a, 0xAA); }
    static void quarters(V a, __m128i* out) { out[0] = a; }
    static V from_quarters(const __m128i* q) { return q[0]; }
    // Truths, and the arithmetic they steer.
    static M eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    // Signed, like min16 and max16: a word of 0x8000 or more counts as negative, so 40000 compares
    // below 1.
    static M16 gt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static M no_lanes() { return zero(); }
    // For n = 3 the compare 3 > (0, 1, 2, 3) sets lanes 0 to 2; n of 0 or less sets none, 4 or
    // more sets all.
    static M lanes_below(int n) { return _mm_cmpgt_epi32(set1_32(static_cast<std::uint32_t>(n)), lane_index()); }
    static M mask_or(M a, M b) { return _mm_or_si128(a, b); }
    static M mask_not(M a) { return _mm_andnot_si128(a, ones()); }
    static bool all(M m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    // Bit i is lane i's top bit: truths in lanes 0 and 2 give 5.
    static int lane_bits(M m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }
    // The intrinsic takes its second operand where the mask is set, hence the swapped order.
    static V select(M m, V if_set, V if_clear) { return _mm_blendv_epi8(if_clear, if_set, m); }
    static V zero_unless(M m, V a) { return _mm_and_si128(a, m); }
    static V add16_where(M16 m, V a, V b) { return _mm_add_epi16(a, _mm_and_si128(m, b)); }
    static V sub16_where(M16 m, V a, V b) { return _mm_sub_epi16(a, _mm_and_si128(m, b)); }
    // A true lane is -1 as a signed word, so subtracting the mask adds 1 there and 0 elsewhere;
    // dec16_where adds it for the opposite effect.
    static V inc16_where(M16 m, V a) { return _mm_sub_epi16(a, m); }
    static V dec16_where(M16 m, V a) { return _mm_add_epi16(a, m); }
    static V load_where(const Color* p, M) { return loadu(p); }
    // Kept lanes are written back as they were.
    static void store_unless(Color* p, M kept, V a) { storeu(p, _mm_blendv_epi8(a, loadu(p), kept)); }
};

void sse4_rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    VectorPath<Sse4>::rows(dst, call, first, last);
}

}  // namespace

// A const at namespace scope is local to its file by default; extern lets other files link to it.
extern const RotozoomRows ROTOZOOM_ROWS_SSE4 = sse4_rows;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_SSE4 = draw_set_up_spans<Sse4>;

}  // namespace vrell
#else
namespace vrell {
// The same names stay defined without SSE4.1, so linking still works, but a null pointer must not
// be called.
extern const RotozoomRows ROTOZOOM_ROWS_SSE4 = nullptr;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_SSE4 = nullptr;
}
#endif
