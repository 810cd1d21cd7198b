// The blitter's rows with the linear spans in AVX2 vectors of 8 pixels. This
// file is built with -mavx2; it is only called on a CPU that has AVX2.
#include <vrell/draw/rotozoom_internal.h>

#if defined(__AVX2__)
#include <immintrin.h>

#include <vrell/draw/rotozoom_rows_internal.h>

namespace vrell {
namespace {

// Truths are vectors of all ones or zeros, 32 bits a lane (M) or 16 (M16).
struct Avx2 {
    using V = __m256i;
    using M = __m256i;
    using M16 = __m256i;
    // Eight 32-bit pixels fill one 256-bit register. The same constant sizes Avx2Rows, so the row
    // set-up and the pixel vectors agree on it.
    static constexpr int LANES = 8;
    // Without masked stores, load_where and store_unless touch all eight pixels at p, whatever
    // their mask says, so all eight must be readable and writable.
    static constexpr bool MASKED_STORES = false;
    static V zero() { return _mm256_setzero_si256(); }
    static V ones() { const V z = zero(); return _mm256_cmpeq_epi32(z, z); }
    static V set1_32(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static V set1_16(std::uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static V set1_64(std::uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
    static V lane_index() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static V loadu(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void storeu(void* p, V a) { _mm256_storeu_si256(static_cast<V*>(p), a); }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V mullo32(V a, V b) { return _mm256_mullo_epi32(a, b); }
    // Multiplies only the even 32-bit lanes, giving four 64-bit products; values in odd lanes have
    // to be shifted down first.
    static V mul_epu32(V a, V b) { return _mm256_mul_epu32(a, b); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V min16(V a, V b) { return _mm256_min_epi16(a, b); }
    static V max16(V a, V b) { return _mm256_max_epi16(a, b); }
    // The operands are not interchangeable: a is read as unsigned bytes, b as signed ones, and
    // each sum of two products saturates to a signed 16-bit word.
    static V maddubs16(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    static V add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    template <int N> static V srli64(V a) { return _mm256_srli_epi64(a, N); }
    template <int N> static V slli64(V a) { return _mm256_slli_epi64(a, N); }
    template <int N> static V slli32(V a) { return _mm256_slli_epi32(a, N); }
    // The shift copies the sign, so a top byte of 0x80 or more gives a negative lane: 0xFF becomes
    // -1, not 255.
    static V srai32_24(V a) { return _mm256_srai_epi32(a, 24); }
    static V srli16_8(V a) { return _mm256_srli_epi16(a, 8); }
    // A set bit in WORDS takes that word from b. The eight bits apply alike to both 128-bit
    // halves.
    template <int WORDS> static V blend16(V a, V b) { return _mm256_blend_epi16(a, b, WORDS); }
    // Interleaving stays within each 128-bit half: this one takes pixels 0, 1, 4 and 5, unpackhi8
    // takes 2, 3, 6 and 7. packus16 works by halves too, so packing the two results in that order
    // restores the pixel order.
    static V unpacklo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V unpackhi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    // Words are read as signed and clamped to 0..255, so a word of 0x8000 or more packs to 0.
    static V packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
    // Lane 0, or lane LANES / 2, in every lane.
    static V first_lane(V a) { return _mm256_broadcastd_epi32(_mm256_castsi256_si128(a)); }
    static V middle_lane(V a) { return _mm256_permutevar8x32_epi32(a, _mm256_set1_epi32(4)); }
    // A vector has just two 128-bit parts here, so out needs room for two, and from_quarters reads
    // two back.
    static void quarters(V a, __m128i* out) {
        out[0] = _mm256_castsi256_si128(a);
        out[1] = _mm256_extracti128_si256(a, 1);
    }
    static V from_quarters(const __m128i* q) { return _mm256_inserti128_si256(_mm256_castsi128_si256(q[0]), q[1], 1); }
    // Truths, and the arithmetic they steer.
    static M eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    // The comparison is signed: words from 0x8000 up count as negative.
    static M16 gt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static M no_lanes() { return zero(); }
    // Lane i is set where n > i: n = 3 sets lanes 0 to 2, 0 or less sets none, 8 or more sets all.
    static M lanes_below(int n) { return _mm256_cmpgt_epi32(set1_32(static_cast<std::uint32_t>(n)), lane_index()); }
    static M mask_or(M a, M b) { return _mm256_or_si256(a, b); }
    static M mask_not(M a) { return _mm256_andnot_si256(a, ones()); }
    // The byte mask has 32 bits, so with every lane set it is -1 as an int.
    static bool all(M m) { return _mm256_movemask_epi8(m) == -1; }
    static int lane_bits(M m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }
    // The blend takes its second operand where the mask is set, hence the swapped order.
    static V select(M m, V if_set, V if_clear) { return _mm256_blendv_epi8(if_clear, if_set, m); }
    static V zero_unless(M m, V a) { return _mm256_and_si256(a, m); }
    static V add16_where(M16 m, V a, V b) { return _mm256_add_epi16(a, _mm256_and_si256(m, b)); }
    static V sub16_where(M16 m, V a, V b) { return _mm256_sub_epi16(a, _mm256_and_si256(m, b)); }
    // A true word is -1, so subtracting the mask adds 1 exactly where it holds; dec16_where adds
    // it for the opposite effect.
    static V inc16_where(M16 m, V a) { return _mm256_sub_epi16(a, m); }
    static V dec16_where(M16 m, V a) { return _mm256_add_epi16(a, m); }
    static V load_where(const Color* p, M) { return loadu(p); }
    // Kept lanes are written back as they were.
    static void store_unless(Color* p, M kept, V a) { storeu(p, _mm256_blendv_epi8(a, loadu(p), kept)); }
};

using Avx2Rows = DoubleRows<DoubleLanes4, Avx2::LANES>;

void avx2_rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    VectorPath<Avx2, Avx2Rows>::rows(dst, call, first, last);
}

// rotozoom_reduce_together four lanes of doubles a vector: each lane takes
// the plain form's operations in its order, so each result is the same.
// The vectors' rounds follow one another closely, so that their chains
// overlap.
void avx2_reduce_together(std::span<float> x) {
    constexpr std::size_t MOST = ROTOZOOM_REDUCED_TOGETHER;
    const BinadeJumps& t = rotozoom_binade_jumps();
    // Values beyond the first MOST are left as they are.
    const std::size_t n = std::min(x.size(), MOST);
    // Lanes past n hold 0, which no round changes.
    alignas(16) float lanes[MOST] = {};
    std::copy_n(x.begin(), n, lanes);
    __m128 v[MOST / 4];
    // Rounded up, so 5 values take 2 vectors; v has room for them all as long as MOST is a
    // multiple of 4.
    const std::size_t vectors = (n + 3) / 4;
    for (std::size_t k = 0; k < vectors; ++k) v[k] = _mm_load_ps(lanes + 4 * k);
    const __m256d period = _mm256_set1_pd(ROTOZOOM_ANGLE_PERIOD);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d eight = _mm256_set1_pd(8.0);
    // Keeps the sign and exponent bits and clears the fraction, which leaves the power of two at
    // or below a positive value: 100.0 becomes 64.0.
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(0xFF800000u));
    // Rounds go on until no lane of any vector is at or above the period; lanes that finish early
    // are carried along unchanged.
    for (int more = 1; more != 0;) {
        more = 0;
        for (std::size_t k = 0; k < vectors; ++k) {
            const __m256d value = _mm256_cvtps_pd(v[k]);
            // The ordered comparison is false for NaN, so such a lane never counts as active.
            const int active = _mm256_movemask_pd(_mm256_cmp_pd(value, period, _CMP_GE_OQ));
            more |= active;
            const __m128i bits = _mm_castps_si128(v[k]);
            const __m256d low = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_and_si128(bits, exponent)));
            // How far the value lies above its power of two plus 8: 100 gives 100 - 72 = 28, while
            // 10 gives 10 - 16 = -6 and so takes no jump this round.
            const __m256d room = _mm256_sub_pd(value, _mm256_add_pd(low, eight));
            // The table index is the sign and exponent bits, 133 for 100.0. Finished and padding
            // lanes look up the tables too, so a lane holding 0 reads entry 0.
            const __m128i e = _mm_srli_epi32(bits, 23);
            // Four loads each: quicker here than the gather instruction.
            alignas(16) std::uint32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), e);
            const auto of = [&at](const double* table) {
                return _mm256_setr_pd(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
            };
            const __m256d per_step = of(t.per_step);
            const __m256d amount = of(t.amount);
            // std::max(room, 0.0) is max_pd(0, room); the conversion to a
            // whole number truncates.
            const __m256d whole = _mm256_round_pd(_mm256_mul_pd(_mm256_max_pd(zero, room), per_step),
                                                  _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            // A negative room masks the count to 0; a room of exactly 0 still gives one jump.
            const __m256d jumps = _mm256_and_pd(_mm256_cmp_pd(room, zero, _CMP_GE_OQ), _mm256_add_pd(whole, one));
            // The jumps are subtracted in double and rounded to single before the ordinary step
            // below, which rounds again. Merging the two subtractions would drop a rounding point
            // and could change the result.
            const __m128 jumped = _mm256_cvtpd_ps(_mm256_sub_pd(value, _mm256_mul_pd(jumps, amount)));
            // Each active lane takes this single step even without a jump, so 10 goes to about
            // 3.7168 and is done.
            const __m128 stepped = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_cvtps_pd(jumped), period));
            // Only active lanes take the new value; the others would otherwise drop below zero.
            v[k] = _mm_blendv_ps(v[k], stepped, _mm_castsi128_ps(lanes_of(active)));
        }
    }
    for (std::size_t k = 0; k < vectors; ++k) _mm_store_ps(lanes + 4 * k, v[k]);
    // Copies back just the n values given, leaving the padding zeros behind.
    std::copy_n(lanes, n, x.begin());
}

}  // namespace

// A namespace-scope const is private to its source file by default; extern makes these pointers
// visible to the code that selects a path.
extern const RotozoomRows ROTOZOOM_ROWS_AVX2 = avx2_rows;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_AVX2 = draw_set_up_spans<Avx2>;
// Comes from the same Avx2Rows that avx2_rows uses, so both set rows up the same way.
extern const RotozoomRowSetUp ROTOZOOM_ROW_SET_UP_AVX2 = Avx2Rows::set_up;
extern const RotozoomReduceTogether ROTOZOOM_REDUCE_TOGETHER_AVX2 = avx2_reduce_together;

}  // namespace vrell
#else
namespace vrell {
// Built without AVX2, the four names still exist for the linker but hold null, so a pointer has to
// be checked before it is called.
extern const RotozoomRows ROTOZOOM_ROWS_AVX2 = nullptr;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_AVX2 = nullptr;
extern const RotozoomRowSetUp ROTOZOOM_ROW_SET_UP_AVX2 = nullptr;
extern const RotozoomReduceTogether ROTOZOOM_REDUCE_TOGETHER_AVX2 = nullptr;
}
#endif
