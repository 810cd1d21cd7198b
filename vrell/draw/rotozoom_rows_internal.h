// Internal: the set-up of a batch's rows in double lanes, for the vector
// paths whose instruction sets have AVX2, written once over a small table of
// operations: four rows a vector in AVX2, eight in AVX-512. Included by their
// files only, each built with its own instruction set (so everything sits in
// an unnamed namespace).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include <vrell/draw/rotozoom_simd_internal.h>

namespace vrell {
namespace {

inline constexpr int ROUND_NEAREST = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
inline constexpr int ROUND_FLOOR = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
inline constexpr int ROUND_CEIL = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;

// All ones in the four 32-bit lanes whose bit is set in mask (bit i: lane i).
inline __m128i lanes_of(int mask) {
    return _mm_cmpgt_epi32(_mm_and_si128(_mm_set1_epi32(mask), _mm_setr_epi32(1, 2, 4, 8)), _mm_setzero_si128());
}

// Four rows a vector: D four doubles, F four floats, I four 32-bit integers;
// their truths (M, MI) vectors of all ones or zeros.
struct DoubleLanes4 {
    static constexpr int WIDTH = 4;
    using D = __m256d;
    using F = __m128;
    using I = __m128i;
    using M = __m256d;
    using MI = __m128i;
    static D set1(double x) { return _mm256_set1_pd(x); }
    static D zero() { return _mm256_setzero_pd(); }
    static F loadf(const float* p) { return _mm_loadu_ps(p); }
    static F floats(const float (&x)[WIDTH]) { return _mm_setr_ps(x[0], x[1], x[2], x[3]); }
    static D widen(F a) { return _mm256_cvtps_pd(a); }
    static F narrow(D a) { return _mm256_cvtpd_ps(a); }
    static F subf(F a, F b) { return _mm_sub_ps(a, b); }
    static F divf(F a, F b) { return _mm_div_ps(a, b); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D div(D a, D b) { return _mm256_div_pd(a, b); }
    // min(a, b) is a < b ? a : b, max(a, b) a > b ? a : b: b on a tie or NaN.
    static D min(D a, D b) { return _mm256_min_pd(a, b); }
    static D max(D a, D b) { return _mm256_max_pd(a, b); }
    static D negate(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static D magnitude(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    template <int MODE> static D round(D a) { return _mm256_round_pd(a, MODE); }
    template <int PREDICATE> static M cmp(D a, D b) { return _mm256_cmp_pd(a, b, PREDICATE); }
    static M both(M a, M b) { return _mm256_and_pd(a, b); }
    static M either(M a, M b) { return _mm256_or_pd(a, b); }
    static int bits(M m) { return _mm256_movemask_pd(m); }
    static D zero_unless(M m, D a) { return _mm256_and_pd(a, m); }
    static D select(M m, D if_set, D if_clear) { return _mm256_blendv_pd(if_clear, if_set, m); }
    static I truncate(D a) { return _mm256_cvttpd_epi32(a); }
    static I iset1(std::int32_t x) { return _mm_set1_epi32(x); }
    static I loadi(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const I*>(p)); }
    static I izero() { return _mm_setzero_si128(); }
    static I iadd(I a, I b) { return _mm_add_epi32(a, b); }
    static I isub(I a, I b) { return _mm_sub_epi32(a, b); }
    static I imul(I a, I b) { return _mm_mullo_epi32(a, b); }
    static I imax(I a, I b) { return _mm_max_epi32(a, b); }
    static I imin(I a, I b) { return _mm_min_epi32(a, b); }
    static MI igt(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    static MI ieither(MI a, MI b) { return _mm_or_si128(a, b); }
    static int ibits(MI m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }
    static MI ilanes(int mask) { return lanes_of(mask); }
    static I iselect(MI m, I if_set, I if_clear) { return _mm_blendv_epi8(if_clear, if_set, m); }
    static I izero_unless(MI m, I a) { return _mm_and_si128(a, m); }
    static void istore(std::int32_t* p, I a) { _mm_storeu_si128(reinterpret_cast<I*>(p), a); }
    template <int BITS> static I ishift_left(I a) { return _mm_slli_epi32(a, BITS); }
    static I ishift_left(I a, I bits) { return _mm_sllv_epi32(a, bits); }
    // floor(log2(a)) for a from 1 to 2^24: the exponent of a as a float.
    static I ifloor_log2(I a) {
        return _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(a)), 23), _mm_set1_epi32(127));
    }
    // For the lanes in m, the least low and the greatest high of runs[a[i]]
    // and runs[b[i]], as std::min and std::max take them (0 in the others).
    static void run_bounds(const BinRun* runs, I a, I b, MI m, D& low, D& high) {
        const auto base = reinterpret_cast<const long long*>(runs);
        const __m256i in_use = _mm256_cvtepi32_epi64(m);
        const auto gather = [&](I at) {
            return _mm256_castsi256_ps(_mm256_mask_i32gather_epi64(_mm256_setzero_si256(), base, at, in_use, 8));
        };
        const __m256 at_a = gather(a);
        const __m256 at_b = gather(b);
        // The lanes hold (low, high) pairs; std::min(x, y) is min(y, x) here
        // and std::max(x, y) max(y, x).
        const __m256 bounds = _mm256_blend_ps(_mm256_min_ps(at_b, at_a), _mm256_max_ps(at_b, at_a), 0xAA);
        const __m256 apart = _mm256_permutevar8x32_ps(bounds, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        low = _mm256_cvtps_pd(_mm256_castps256_ps128(apart));
        high = _mm256_cvtps_pd(_mm256_extractf128_ps(apart, 1));
    }
    // pixels + row[i] * row_words + column[i], for each lane.
    static void pixel_addresses(Color* pixels, I row, std::int32_t row_words, I column, Color* (&out)[WIDTH]) {
        const auto words = [&](I a) { return _mm256_cvtepi32_epi64(a); };
        const __m256i at = _mm256_add_epi64(_mm256_mul_epi32(words(row), _mm256_set1_epi64x(row_words)), words(column));
        const __m256i base = _mm256_set1_epi64x(reinterpret_cast<long long>(pixels));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi64(base, _mm256_slli_epi64(at, 2)));
    }
    // Lane i of a and of b side by side, for each lane.
    static void lane_pairs(I a, I b, std::uint64_t (&out)[WIDTH]) {
        _mm_storeu_si128(reinterpret_cast<I*>(out), _mm_unpacklo_epi32(a, b));
        _mm_storeu_si128(reinterpret_cast<I*>(out + 2), _mm_unpackhi_epi32(a, b));
    }
    // Lane i of a, b, c and d in turn, for each lane.
    static void lane_quads(I a, I b, I c, I d, __m128i (&out)[WIDTH]) {
        const I ab_low = _mm_unpacklo_epi32(a, b), ab_high = _mm_unpackhi_epi32(a, b);
        const I cd_low = _mm_unpacklo_epi32(c, d), cd_high = _mm_unpackhi_epi32(c, d);
        out[0] = _mm_unpacklo_epi64(ab_low, cd_low);
        out[1] = _mm_unpackhi_epi64(ab_low, cd_low);
        out[2] = _mm_unpacklo_epi64(ab_high, cd_high);
        out[3] = _mm_unpackhi_epi64(ab_high, cd_high);
    }
};

#if defined(__AVX512F__) && defined(__AVX512VL__)
// Eight rows a vector; truths are mask registers.
struct DoubleLanes8 {
    static constexpr int WIDTH = 8;
    using D = __m512d;
    using F = __m256;
    using I = __m256i;
    using M = __mmask8;
    using MI = __mmask8;
    static D set1(double x) { return _mm512_set1_pd(x); }
    static D zero() { return _mm512_setzero_pd(); }
    static F loadf(const float* p) { return _mm256_loadu_ps(p); }
    static F floats(const float (&x)[WIDTH]) {
        return _mm256_setr_ps(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    }
    static D widen(F a) { return _mm512_cvtps_pd(a); }
    static F narrow(D a) { return _mm512_cvtpd_ps(a); }
    static F subf(F a, F b) { return _mm256_sub_ps(a, b); }
    static F divf(F a, F b) { return _mm256_div_ps(a, b); }
    static D add(D a, D b) { return _mm512_add_pd(a, b); }
    static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D div(D a, D b) { return _mm512_div_pd(a, b); }
    // min(a, b) is a < b ? a : b, max(a, b) a > b ? a : b: b on a tie or NaN.
    static D min(D a, D b) { return _mm512_min_pd(a, b); }
    static D max(D a, D b) { return _mm512_max_pd(a, b); }
    static D negate(D a) {
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(INT64_MIN)));
    }
    static D magnitude(D a) {
        return _mm512_castsi512_pd(_mm512_andnot_si512(_mm512_set1_epi64(INT64_MIN), _mm512_castpd_si512(a)));
    }
    template <int MODE> static D round(D a) { return _mm512_roundscale_pd(a, MODE); }
    template <int PREDICATE> static M cmp(D a, D b) { return _mm512_cmp_pd_mask(a, b, PREDICATE); }
    static M both(M a, M b) { return static_cast<M>(a & b); }
    static M either(M a, M b) { return static_cast<M>(a | b); }
    static int bits(M m) { return m; }
    static D zero_unless(M m, D a) { return _mm512_maskz_mov_pd(m, a); }
    static D select(M m, D if_set, D if_clear) { return _mm512_mask_blend_pd(m, if_clear, if_set); }
    static I truncate(D a) { return _mm512_cvttpd_epi32(a); }
    static I iset1(std::int32_t x) { return _mm256_set1_epi32(x); }
    static I loadi(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const I*>(p)); }
    static I izero() { return _mm256_setzero_si256(); }
    static I iadd(I a, I b) { return _mm256_add_epi32(a, b); }
    static I isub(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I imul(I a, I b) { return _mm256_mullo_epi32(a, b); }
    static I imax(I a, I b) { return _mm256_max_epi32(a, b); }
    static I imin(I a, I b) { return _mm256_min_epi32(a, b); }
    static MI igt(I a, I b) { return _mm256_cmpgt_epi32_mask(a, b); }
    static MI ieither(MI a, MI b) { return static_cast<MI>(a | b); }
    static int ibits(MI m) { return m; }
    static MI ilanes(int mask) { return static_cast<MI>(mask); }
    static I iselect(MI m, I if_set, I if_clear) { return _mm256_mask_blend_epi32(m, if_clear, if_set); }
    static I izero_unless(MI m, I a) { return _mm256_maskz_mov_epi32(m, a); }
    static void istore(std::int32_t* p, I a) { _mm256_storeu_si256(reinterpret_cast<I*>(p), a); }
    template <int BITS> static I ishift_left(I a) { return _mm256_slli_epi32(a, BITS); }
    static I ishift_left(I a, I bits) { return _mm256_sllv_epi32(a, bits); }
    // floor(log2(a)) for a from 1 to 2^24: the exponent of a as a float.
    static I ifloor_log2(I a) {
        return _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(a)), 23),
                                _mm256_set1_epi32(127));
    }
    // For the lanes in m, the least low and the greatest high of runs[a[i]]
    // and runs[b[i]], as std::min and std::max take them (0 in the others).
    static void run_bounds(const BinRun* runs, I a, I b, MI m, D& low, D& high) {
        const __m512 at_a = _mm512_castsi512_ps(_mm512_mask_i32gather_epi64(_mm512_setzero_si512(), m, a, runs, 8));
        const __m512 at_b = _mm512_castsi512_ps(_mm512_mask_i32gather_epi64(_mm512_setzero_si512(), m, b, runs, 8));
        // The lanes hold (low, high) pairs; std::min(x, y) is min(y, x) here
        // and std::max(x, y) max(y, x). A pair's low is its low half.
        const __m512i lows = _mm512_castps_si512(_mm512_min_ps(at_b, at_a));
        const __m512i highs = _mm512_castps_si512(_mm512_max_ps(at_b, at_a));
        low = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(lows)));
        high = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(_mm512_srli_epi64(highs, 32))));
    }
    // pixels + row[i] * row_words + column[i], for each lane.
    static void pixel_addresses(Color* pixels, I row, std::int32_t row_words, I column, Color* (&out)[WIDTH]) {
        const auto words = [&](I a) { return _mm512_cvtepi32_epi64(a); };
        const __m512i at = _mm512_add_epi64(_mm512_mul_epi32(words(row), _mm512_set1_epi64(row_words)), words(column));
        const __m512i base = _mm512_set1_epi64(reinterpret_cast<long long>(pixels));
        _mm512_storeu_si512(out, _mm512_add_epi64(base, _mm512_slli_epi64(at, 2)));
    }
    // Lane i of a and of b side by side, for each lane (the unpacks work
    // within halves: lanes 0, 1, 4, 5 and 2, 3, 6, 7).
    static void lane_pairs(I a, I b, std::uint64_t (&out)[WIDTH]) {
        const I low = _mm256_unpacklo_epi32(a, b), high = _mm256_unpackhi_epi32(a, b);
        _mm256_storeu_si256(reinterpret_cast<I*>(out), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<I*>(out + 4), _mm256_permute2x128_si256(low, high, 0x31));
    }
    // Lane i of a, b, c and d in turn, for each lane.
    static void lane_quads(I a, I b, I c, I d, __m128i (&out)[WIDTH]) {
        const I ab_low = _mm256_unpacklo_epi32(a, b), ab_high = _mm256_unpackhi_epi32(a, b);
        const I cd_low = _mm256_unpacklo_epi32(c, d), cd_high = _mm256_unpackhi_epi32(c, d);
        const I quads[4] = {_mm256_unpacklo_epi64(ab_low, cd_low), _mm256_unpackhi_epi64(ab_low, cd_low),
                            _mm256_unpacklo_epi64(ab_high, cd_high), _mm256_unpackhi_epi64(ab_high, cd_high)};
        for (int k = 0; k < 4; ++k) {
            out[k] = _mm256_castsi256_si128(quads[k]);
            out[k + 4] = _mm256_extracti128_si256(quads[k], 1);
        }
    }
};
#endif

// The set-up of DL::WIDTH rows at a time in double lanes, with the very
// operations set_up_row takes in the very order (single-precision steps in
// float lanes, the rest in double lanes), so each lane's values are the
// scalar ones. A lane settles its row when the row has no span, or when its
// span is linear and every value on the way to that answer is exact in a
// double (texel starts within 2^31, rows shorter than 2^20 pixels). Any
// other row is set up by set_up_row. Spans are trimmed as a path of LANES
// lanes trims them.
//
// Each group of rows is one long chain of dependent steps. Up to four groups
// are set up side by side, a stage of each in turn, so that the processor
// finds the next group's work near the first's and overlaps the chains.
template <class DL, int LANES>
struct DoubleRows {
    using D = typename DL::D;
    using I = typename DL::I;
    using M = typename DL::M;
    static constexpr int WIDTH = DL::WIDTH;
    static_assert(ROW_BATCH % WIDTH == 0 && ROW_BATCH_PADDING % WIDTH == 0, "groups of rows fill the batch");
    static constexpr double START_LIMIT = 2147483648.0;  // 2^31
    static constexpr std::int32_t WIDTH_LIMIT = 1 << 20;

    static int set_up(const RotozoomPixels& dst, const RowEdges& e, int count, const RotozoomPixels& src,
                      const UnkeyedView* view, RowSpan* spans) {
        if (dst.width >= WIDTH_LIMIT || !lanes_fit(src))
            return trimmed(PlainRows::set_up(dst, e, count, src, view, spans), view, spans);
        int n = 0;
        int i = 0;
        // Rows past count in a group's last lanes hold zeros (the batch is
        // padded): they are read and ignored.
        for (; count - i > 3 * WIDTH; i += 4 * WIDTH) n += set_up_groups<4>(dst, e, i, count - i, src, view, spans + n);
        for (; count - i > WIDTH; i += 2 * WIDTH) n += set_up_groups<2>(dst, e, i, count - i, src, view, spans + n);
        if (i < count) n += set_up_groups<1>(dst, e, i, count - i, src, view, spans + n);
        return n;
    }

    // One group of rows between the stages of its set-up: rows at to
    // at + used - 1 (the other lanes are ignored).
    struct Group {
        int at;
        int used;
        D left, right, first, end;
        int rows_with_span;  // bit i: row at + i has a span
        D u_begin, v_begin, u_change, v_change;
        M settled;
        I from_i;
        int settled_rows;    // bit i: lane i settled its row
        int lane_spans;      // bit i: lane i's span is set up in the lanes
        int trimmed_here;    // bit i: lane i's span is trimmed here
        int all_keyed;       // bit i: lane i's trimmed span meets no unkeyed texel
        I keep_from, keep_last;
    };

    // Rows at to at + used - 1 (used <= WIDTH * GROUPS), GROUPS groups.
    template <int GROUPS>
    static int set_up_groups(const RotozoomPixels& dst, const RowEdges& e, int at, int used,
                             const RotozoomPixels& src, const UnkeyedView* view, RowSpan* spans) {
        Group g[GROUPS];
        int any = 0;
        for (int k = 0; k < GROUPS; ++k) {
            g[k].at = at + WIDTH * k;
            g[k].used = std::min(used - WIDTH * k, WIDTH);
            find_spans(dst, e, src, view, g[k]);
            any |= g[k].rows_with_span;
        }
        if (any == 0) return 0;
        for (Group& group : g)
            if (group.rows_with_span != 0) find_steps(e, src, group);
        if (view != nullptr)
            for (Group& group : g)
                if (group.rows_with_span != 0) find_trims(*view, group);
        int n = 0;
        for (const Group& group : g)
            if (group.rows_with_span != 0) n += write_spans(dst, e, src, view, group, spans + n);
        return n;
    }

    static D load(const float* row_values, int at) { return DL::widen(DL::loadf(row_values + at)); }

    // Which rows have a span, and its ends.
    static void find_spans(const RotozoomPixels& dst, const RowEdges& e, const RotozoomPixels& src,
                           const UnkeyedView* view, Group& g) {
        const D zero = DL::zero();
        const D width = DL::set1(static_cast<double>(dst.width));
        const D offset = DL::set1(EDGE_OFFSET);
        const int at = g.at;
        g.left = DL::template round<ROUND_NEAREST>(DL::add(load(e.xl, at), offset));
        g.right = DL::template round<ROUND_NEAREST>(DL::sub(load(e.xr, at), offset));
        g.first = DL::max(g.left, zero);  // left > 0 ? left : 0 (a -0 left gives 0)
        g.end = DL::min(g.right, width);  // right < width ? right : width
        M has = DL::both(DL::template cmp<_CMP_LT_OQ>(g.left, width), DL::template cmp<_CMP_GE_OQ>(g.right, zero));
        has = DL::both(has, DL::template cmp<_CMP_NEQ_UQ>(g.right, g.left));
        has = DL::both(has, DL::template cmp<_CMP_LT_OQ>(g.first, g.end));
        g.rows_with_span = DL::bits(has) & ((1 << g.used) - 1);
        if (view != nullptr && g.rows_with_span != 0)
            g.rows_with_span &= ~far_from_unkeyed(*view, e, at, g.left, g.right, src);
    }

    // The texel steps and starts, and which lanes settle their rows.
    static void find_steps(const RowEdges& e, const RotozoomPixels& src, Group& g) {
        const D zero = DL::zero();
        const D units = DL::set1(FRACTION_UNITS);
        const int at = g.at;
        const auto ul = DL::loadf(e.ul + at);
        const auto vl = DL::loadf(e.vl + at);
        const auto length = DL::narrow(DL::sub(g.right, g.left));
        const D du = DL::widen(DL::divf(DL::subf(DL::loadf(e.ur + at), ul), length));
        const D dv = DL::widen(DL::divf(DL::subf(DL::loadf(e.vr + at), vl), length));
        const M clipped = DL::template cmp<_CMP_LT_OQ>(g.left, zero);
        const D back = DL::negate(g.left);
        const D ul_d = DL::widen(ul);
        const D vl_d = DL::widen(vl);
        const D u0 = DL::template round<ROUND_FLOOR>(DL::select(clipped, DL::add(DL::mul(back, du), ul_d), ul_d));
        const D v0 = DL::template round<ROUND_FLOOR>(DL::select(clipped, DL::add(DL::mul(back, dv), vl_d), vl_d));
        const D u_whole = DL::template round<ROUND_FLOOR>(du);
        const D v_whole = DL::template round<ROUND_FLOOR>(dv);
        g.u_change = DL::add(DL::mul(u_whole, units),
                             DL::template round<ROUND_NEAREST>(DL::mul(DL::sub(du, u_whole), units)));
        g.v_change = DL::add(DL::mul(v_whole, units),
                             DL::template round<ROUND_NEAREST>(DL::mul(DL::sub(dv, v_whole), units)));
        const D steps = DL::sub(DL::sub(g.end, g.first), DL::set1(1.0));  // pixels - 1
        g.u_begin = DL::mul(u0, units);
        g.v_begin = DL::mul(v0, units);
        g.settled = DL::both(linear(u0, u_whole, g.u_begin, g.u_change, steps, src.width),
                             linear(v0, v_whole, g.v_begin, g.v_change, steps, src.height));
        g.from_i = DL::truncate(g.first);
        const I count = DL::isub(DL::truncate(g.end), g.from_i);
        g.settled_rows = DL::bits(g.settled);
        g.lane_spans = g.rows_with_span & g.settled_rows;
        // Each settled span keeps pixels keep_from to keep_last: all of them,
        // or its unkeyed stretch when it is trimmed here. The other spans are
        // trimmed with the rest of the rows.
        g.keep_from = DL::izero();
        g.keep_last = DL::isub(count, DL::iset1(1));
        g.trimmed_here = 0;
        g.all_keyed = 0;
    }

    // The unkeyed stretches of the settled spans that worth_trimming takes:
    // those longer than a group of LANES.
    static void find_trims(const UnkeyedView& view, Group& g) {
        const D count = DL::sub(g.end, g.first);
        const D group = DL::set1(static_cast<double>(LANES));
        g.trimmed_here = g.lane_spans & DL::bits(DL::template cmp<_CMP_GT_OQ>(count, group));
        if (g.trimmed_here == 0) return;
        I first_kept, last_kept;
        const int kept = trim_lanes(view, g.u_begin, g.v_begin, g.u_change, g.v_change, count, g.trimmed_here,
                                    first_kept, last_kept);
        const auto trimmed = DL::ilanes(g.trimmed_here);
        g.keep_from = DL::iselect(trimmed, first_kept, g.keep_from);
        g.keep_last = DL::iselect(trimmed, last_kept, g.keep_last);
        g.all_keyed = g.trimmed_here & ~kept;
    }

    // Writes the group's spans, trimmed; returns how many.
    static int write_spans(const RotozoomPixels& dst, const RowEdges& e, const RotozoomPixels& src,
                           const UnkeyedView* view, const Group& g, RowSpan* spans) {
        const auto settled_int = [&](D value) { return DL::truncate(DL::zero_unless(g.settled, value)); };
        const auto units_at = [&](D begin, D change) {
            return DL::iadd(settled_int(begin), DL::imul(settled_int(change), g.keep_from));
        };
        // Lanes without a span of theirs get an empty one at the row's start,
        // which keeps their prefetches in the target.
        const auto in_use = DL::ilanes(g.lane_spans);
        // Each lane's fields leave the vectors as whole records: its (from,
        // to) and its (u, v, u_step, v_step), which lie in turn in a run.
        static_assert(offsetof(LinearRun, to) == offsetof(LinearRun, from) + 4 &&
                          offsetof(LinearRun, u_step) == offsetof(LinearRun, u) + 8 &&
                          offsetof(LinearRun, v) == offsetof(LinearRun, u) + 4 &&
                          offsetof(LinearRun, v_step) == offsetof(LinearRun, u_step) + 4,
                      "a run's ends and its texel fields lie in turn");
        const I from = DL::izero_unless(in_use, DL::iadd(g.from_i, g.keep_from));
        const I to = DL::izero_unless(in_use, DL::iadd(DL::iadd(g.from_i, g.keep_last), DL::iset1(1)));
        std::uint64_t ends[WIDTH];
        __m128i texels[WIDTH];
        DL::lane_pairs(from, to, ends);
        DL::lane_quads(units_at(g.u_begin, g.u_change), units_at(g.v_begin, g.v_change), settled_int(g.u_change),
                       settled_int(g.v_change), texels);
        // The spans are drawn a few rows later: their first and last pixels
        // are asked for now.
        Color* row_at[WIDTH];
        Color* first_at[WIDTH];
        Color* last_at[WIDTH];
        const I rows = DL::loadi(e.row + g.at);
        DL::pixel_addresses(dst.pixels, rows, dst.row_words, DL::izero(), row_at);
        DL::pixel_addresses(dst.pixels, rows, dst.row_words, from, first_at);
        DL::pixel_addresses(dst.pixels, rows, dst.row_words, DL::imax(DL::isub(to, DL::iset1(1)), from), last_at);
        // All WIDTH lanes are written out and the next span goes over the ones
        // not kept, so that no lane's answer or write is a branch: a group's
        // lanes past used are rows of the batch (padded), and their records
        // lie within it, past the spans kept.
        const int kept = g.lane_spans & ~g.all_keyed;
        const auto trimmed_here = static_cast<unsigned>(g.trimmed_here);
        // A span's flags, linear and trimmed, leave as one (little-endian) word.
        static_assert(offsetof(RowSpan, trimmed) == offsetof(RowSpan, linear) + 1 && sizeof(bool) == 1,
                      "a span's flags lie in turn");
        constexpr unsigned LINEAR = 1, TRIMMED = 1 << 8;
        static_assert(WIDTH <= 8, "lane i's trimmed bit moves up by 8 - i");
        RowSpan* span = spans;
        for (int i = 0; i < WIDTH; ++i) {
            LinearRun& run = span->run;
            run.row = row_at[i];
            std::memcpy(&run.from, &ends[i], sizeof ends[i]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&run.u), texels[i]);
            const auto flags = static_cast<std::uint16_t>(((trimmed_here << (8 - i)) & TRIMMED) | LINEAR);
            std::memcpy(&span->linear, &flags, sizeof flags);
            __builtin_prefetch(first_at[i], 1);
            __builtin_prefetch(last_at[i], 1);
            span = (kept >> i) & 1 ? span + 1 : span;
        }
        int n = static_cast<int>(span - spans);
        for (int rest = g.rows_with_span & ~g.settled_rows; rest != 0; rest &= rest - 1) {
            const int k = g.at + __builtin_ctz(rest);
            if (set_up_row(dst, e, k, src, spans[n])) n += trimmed(1, view, spans + n);
        }
        return n;
    }

    // Trims n spans set up by set_up_row as the walk would, in place;
    // returns how many are kept.
    static int trimmed(int n, const UnkeyedView* view, RowSpan* spans) {
        return view != nullptr ? trim_spans(spans, n, *view, LANES) : n;
    }

    // The lanes whose row meets only keyed texels because its chord through
    // the source passes beside every bin of its view that an unkeyed texel
    // reaches into (bit i: lane i). A row's pixels take texel points within
    // a few texels of the chord from (ul, vl) to (ur, vr): the start's floor
    // moves it less than 1.5, and the step's rounding to units adds 1e-4
    // per pixel; when the chord lies in the source (give or take half a
    // texel) the clamps and the raise to 0 of the step-by-step walk move a
    // point less than 2 more. So a chord whose bins, widened by 4 texels
    // (and that rounding), hold no unkeyed texel has no pixel that meets one.
    static int far_from_unkeyed(const UnkeyedView& view, const RowEdges& e, int at, D left, D right,
                                const RotozoomPixels& src) {
        const D au = load(e.ul, at);
        const D av = load(e.vl, at);
        const D bu = load(e.ur, at);
        const D bv = load(e.vr, at);
        const D low = DL::set1(-0.5);
        const D u_high = DL::set1(src.width - 0.5);
        const D v_high = DL::set1(src.height - 0.5);
        M inside = DL::both(DL::template cmp<_CMP_GE_OQ>(DL::min(au, bu), low),
                            DL::template cmp<_CMP_LE_OQ>(DL::max(au, bu), u_high));
        inside = DL::both(inside, DL::both(DL::template cmp<_CMP_GE_OQ>(DL::min(av, bv), low),
                                           DL::template cmp<_CMP_LE_OQ>(DL::max(av, bv), v_high)));
        const D du = DL::sub(bu, au);
        const D dv = DL::sub(bv, av);
        // Pixels from the chord's start: its length, and those left of the
        // target that a clipped start steps over (each step's float rounding
        // is at most 2^-24 of the chord, which 1e-6 covers).
        const D pixels = DL::magnitude(DL::sub(right, left));
        const D clipped = DL::magnitude(DL::min(left, DL::zero()));
        const D extent = DL::add(DL::magnitude(du), DL::magnitude(dv));
        const D slack = DL::add(DL::add(DL::set1(4.0), DL::mul(pixels, DL::set1(1e-4))),
                                DL::mul(DL::add(clipped, DL::set1(1.0)), DL::mul(extent, DL::set1(1e-6))));
        // Bin j holds across from j to j + 1.
        const D across_u = DL::set1(view.across_u * FRACTION_UNITS);
        const D across_v = DL::set1(view.across_v * FRACTION_UNITS);
        const D origin = DL::set1(view.origin);
        const auto across = [&](D u, D v) {
            return DL::sub(DL::add(DL::mul(across_u, u), DL::mul(across_v, v)), origin);
        };
        const D across_a = across(au, av);
        const D across_b = across(bu, bv);
        const D bin_slack = DL::mul(slack, DL::set1(view.bins_per_texel));
        const D lowest = DL::sub(DL::min(across_a, across_b), bin_slack);
        const D highest = DL::add(DL::max(across_a, across_b), bin_slack);
        const M beside = DL::either(DL::template cmp<_CMP_LT_OQ>(highest, DL::set1(view.first_bin)),
                                    DL::template cmp<_CMP_GE_OQ>(lowest, DL::set1(view.last_bin + 1.0)));
        return DL::bits(DL::both(inside, beside));
    }

    // bins_bounds for the lanes in mask, from the bins from[i] to to[i]:
    // two runs a lane, looked up in the lanes when each lane's bins fit the
    // longest run, as they nearly always do.
    static void lanes_bounds(const UnkeyedView& view, int mask, I from, I to, D& low, D& high) {
        constexpr std::int32_t LONGEST = 1 << (UNKEYED_RUN_LEVELS - 1);
        const I one = DL::iset1(1);
        const I count = DL::imax(DL::iadd(DL::isub(to, from), one), one);
        if ((DL::ibits(DL::igt(count, DL::iset1(LONGEST))) & mask) == 0) {
            static_assert(UNKEYED_RUN_LEVELS == 4, "a bin's runs are 4 apart");
            const I level = DL::ifloor_log2(count);
            const I second = DL::isub(DL::iadd(from, count), DL::ishift_left(one, level));
            DL::run_bounds(view.runs, DL::iadd(DL::template ishift_left<2>(from), level),
                           DL::iadd(DL::template ishift_left<2>(second), level), DL::ilanes(mask), low, high);
            return;
        }
        std::int32_t from_bins[WIDTH], to_bins[WIDTH];
        DL::istore(from_bins, from);
        DL::istore(to_bins, to);
        float lows[WIDTH] = {}, highs[WIDTH] = {};
        for (int i = 0; i < WIDTH; ++i)
            if (mask & (1 << i)) bins_bounds(view, from_bins[i], to_bins[i], lows[i], highs[i]);
        low = DL::widen(DL::floats(lows));
        high = DL::widen(DL::floats(highs));
    }

    // unkeyed_stretch for the lanes in mask, on the doubles the set-up holds:
    // the same operations in the same order, so each lane's stretch is the
    // one unkeyed_stretch gives.
    static int trim_lanes(const UnkeyedView& view, D u0, D v0, D du, D dv, D count, int mask, I& first_kept,
                          I& last_kept) {
        const D across = DL::sub(DL::add(DL::mul(DL::set1(view.across_u), u0), DL::mul(DL::set1(view.across_v), v0)),
                                 DL::set1(view.origin));
        const D across_step = DL::add(DL::mul(DL::set1(view.across_u), du), DL::mul(DL::set1(view.across_v), dv));
        const D one = DL::set1(1.0);
        const D across_end = DL::add(across, DL::mul(across_step, DL::sub(count, one)));
        const D slack = DL::set1(BOUND_SLACK);
        // std::min(a, b) is min(b, a) here and std::max(a, b) is max(b, a).
        const D lowest = DL::template round<ROUND_FLOOR>(DL::sub(DL::min(across_end, across), slack));
        const D highest = DL::template round<ROUND_FLOOR>(DL::add(DL::max(across_end, across), slack));
        const D last_bin = DL::set1(static_cast<double>(view.bins - 1));
        const I from_bins = DL::truncate(DL::min(DL::max(lowest, DL::zero()), last_bin));
        const I to_bins = DL::truncate(DL::min(DL::max(highest, DL::set1(-1.0)), last_bin));
        D low_d, high_d;
        lanes_bounds(view, mask, from_bins, to_bins, low_d, high_d);
        const D along = DL::add(DL::mul(DL::set1(view.along_u), u0), DL::mul(DL::set1(view.along_v), v0));
        const D along_step = DL::add(DL::mul(DL::set1(view.along_u), du), DL::mul(DL::set1(view.along_v), dv));
        const M moves = DL::template cmp<_CMP_NEQ_UQ>(along_step, DL::zero());
        // 1 / along_step where the run moves, else 0 (the lane is drawn whole).
        const D per_pixel = DL::zero_unless(moves, DL::div(one, DL::select(moves, along_step, one)));
        const D enter = DL::mul(DL::sub(low_d, along), per_pixel);
        const D leave = DL::mul(DL::sub(high_d, along), per_pixel);
        const D lower = DL::min(leave, enter);
        const D upper = DL::max(leave, enter);
        const D index_slack = DL::set1(INDEX_SLACK);
        const D minus_one = DL::set1(-1.0);
        const D first = DL::select(moves, DL::min(DL::max(DL::sub(lower, index_slack), minus_one), count), minus_one);
        const D last = DL::select(moves, DL::min(DL::max(DL::add(upper, index_slack), minus_one), count), count);
        const I counts = DL::truncate(count);
        const I first_i = DL::imax(DL::izero(), DL::truncate(DL::template round<ROUND_CEIL>(first)));
        const I last_i = DL::imin(DL::isub(counts, DL::iset1(1)), DL::truncate(DL::template round<ROUND_FLOOR>(last)));
        first_kept = first_i;
        last_kept = last_i;
        // The lanes with a stretch: some bin holds a bound, the bins are in
        // order and so are the pixels.
        const int some = DL::bits(DL::template cmp<_CMP_LE_OQ>(low_d, high_d));
        const int out_of_order = DL::ibits(DL::ieither(DL::igt(from_bins, to_bins), DL::igt(first_i, last_i)));
        return some & ~out_of_order;
    }

    // linear_run's answer for lanes whose values are exact in doubles, and
    // false for the others: start within 2^31, whole step within the size
    // (at most 32767), so begin + change * steps stays below 2^50.
    static M linear(D start, D whole, D begin, D change, D steps, std::int32_t size) {
        const D extent = DL::set1(static_cast<double>(size));
        const D limit = DL::set1(static_cast<double>(size) * FRACTION_UNITS);
        M ok = DL::template cmp<_CMP_LE_OQ>(DL::magnitude(start), DL::set1(START_LIMIT));
        ok = DL::both(ok, DL::template cmp<_CMP_GE_OQ>(whole, DL::negate(extent)));
        ok = DL::both(ok, DL::template cmp<_CMP_LE_OQ>(whole, extent));
        const D last = DL::add(begin, DL::mul(change, steps));
        ok = DL::both(ok, DL::template cmp<_CMP_GE_OQ>(DL::min(begin, last), DL::zero()));
        ok = DL::both(ok, DL::template cmp<_CMP_LT_OQ>(DL::max(begin, last), limit));
        return ok;
    }
};

}  // namespace
}  // namespace vrell
