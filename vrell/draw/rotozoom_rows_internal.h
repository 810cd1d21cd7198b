// Internal: the set-up of a batch's rows in double lanes, for the vector
// paths whose instruction sets have AVX2. Included by their files only, each
// built with its own instruction set (so everything sits in an unnamed
// namespace).
#pragma once

#include <immintrin.h>

#include <vrell/draw/rotozoom_simd_internal.h>

namespace vrell {
namespace {

// All ones in the 32-bit lanes whose bit is set in mask (bit i: lane i).
inline __m128i lanes_of(int mask) {
    return _mm_cmpgt_epi32(_mm_and_si128(_mm_set1_epi32(mask), _mm_setr_epi32(1, 2, 4, 8)), _mm_setzero_si128());
}

// The set-up of four rows at a time in double lanes, with the very
// operations set_up_row takes in the very order (single-precision steps in
// float lanes, the rest in double lanes), so each lane's values are the
// scalar ones. A lane settles its row when the row has no span, or when its
// span is linear and every value on the way to that answer is exact in a
// double (texel starts within 2^31, rows shorter than 2^20 pixels). Any
// other row is set up by set_up_row.
//
// Each group of four rows is one long chain of dependent steps. Two groups
// are set up side by side, a stage of each in turn, so that the processor
// finds the second group's work near the first's and overlaps the chains.
template <int LANES>
struct DoubleRows {
    static constexpr double START_LIMIT = 2147483648.0;  // 2^31
    static constexpr std::int32_t WIDTH_LIMIT = 1 << 20;

    static int set_up(const RotozoomPixels& dst, const RowEdges& e, int count, const RotozoomPixels& src,
                      const UnkeyedView* view, RowSpan* spans) {
        if (dst.width >= WIDTH_LIMIT || !lanes_fit(src))
            return trimmed(PlainRows::set_up(dst, e, count, src, view, spans), view, spans);
        int n = 0;
        int i = 0;
        // Rows past count in a group's last lanes hold zeros or earlier rows'
        // edges: they are read and ignored.
        for (; count - i > 4; i += 8) n += set_up_groups<2>(dst, e, i, count - i, src, view, spans + n);
        if (i < count) n += set_up_groups<1>(dst, e, i, count - i, src, view, spans + n);
        return n;
    }

    // One group of four rows between the stages of its set-up: rows at to
    // at + used - 1 (the other lanes are ignored).
    struct Group {
        int at;
        int used;
        __m256d left, right, first, end;
        int rows_with_span;  // bit i: row at + i has a span
        __m256d u_begin, v_begin, u_change, v_change, settled;
        __m128i from_i;
        int settled_rows;    // bit i: lane i settled its row
        int lane_spans;      // bit i: lane i's span is set up in the lanes
        int trimmed_here;    // bit i: lane i's span is trimmed here
        int all_keyed;       // bit i: lane i's trimmed span meets no unkeyed texel
        __m128i keep_from, keep_last;
    };

    // Rows at to at + used - 1 (used <= 4 * GROUPS), GROUPS groups of four.
    template <int GROUPS>
    static int set_up_groups(const RotozoomPixels& dst, const RowEdges& e, int at, int used,
                             const RotozoomPixels& src, const UnkeyedView* view, RowSpan* spans) {
        Group g[GROUPS];
        int any = 0;
        for (int k = 0; k < GROUPS; ++k) {
            g[k].at = at + 4 * k;
            g[k].used = std::min(used - 4 * k, 4);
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

    // Which rows have a span, and its ends.
    static void find_spans(const RotozoomPixels& dst, const RowEdges& e, const RotozoomPixels& src,
                           const UnkeyedView* view, Group& g) {
        constexpr int NEAREST = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
        const __m256d zero = _mm256_setzero_pd();
        const __m256d width = _mm256_set1_pd(static_cast<double>(dst.width));
        const __m256d offset = _mm256_set1_pd(EDGE_OFFSET);
        const int at = g.at;
        g.left = _mm256_round_pd(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(e.xl + at)), offset), NEAREST);
        g.right = _mm256_round_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(e.xr + at)), offset), NEAREST);
        g.first = _mm256_max_pd(g.left, zero);  // left > 0 ? left : 0 (a -0 left gives 0)
        g.end = _mm256_min_pd(g.right, width);  // right < width ? right : width
        __m256d has = _mm256_and_pd(_mm256_cmp_pd(g.left, width, _CMP_LT_OQ), _mm256_cmp_pd(g.right, zero, _CMP_GE_OQ));
        has = _mm256_and_pd(has, _mm256_cmp_pd(g.right, g.left, _CMP_NEQ_UQ));
        has = _mm256_and_pd(has, _mm256_cmp_pd(g.first, g.end, _CMP_LT_OQ));
        g.rows_with_span = _mm256_movemask_pd(has) & ((1 << g.used) - 1);
        if (view != nullptr && g.rows_with_span != 0)
            g.rows_with_span &= ~far_from_unkeyed(*view, e, at, g.left, g.right, src);
    }

    // The texel steps and starts, and which lanes settle their rows.
    static void find_steps(const RowEdges& e, const RotozoomPixels& src, Group& g) {
        constexpr int NEAREST = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
        constexpr int FLOOR = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
        const __m256d zero = _mm256_setzero_pd();
        const __m256d units = _mm256_set1_pd(FRACTION_UNITS);
        const int at = g.at;
        const __m128 ul = _mm_loadu_ps(e.ul + at);
        const __m128 vl = _mm_loadu_ps(e.vl + at);
        const __m128 length = _mm256_cvtpd_ps(_mm256_sub_pd(g.right, g.left));
        const __m256d du = _mm256_cvtps_pd(_mm_div_ps(_mm_sub_ps(_mm_loadu_ps(e.ur + at), ul), length));
        const __m256d dv = _mm256_cvtps_pd(_mm_div_ps(_mm_sub_ps(_mm_loadu_ps(e.vr + at), vl), length));
        const __m256d clipped = _mm256_cmp_pd(g.left, zero, _CMP_LT_OQ);
        const __m256d back = _mm256_xor_pd(g.left, _mm256_set1_pd(-0.0));  // -left
        const __m256d ul_d = _mm256_cvtps_pd(ul);
        const __m256d vl_d = _mm256_cvtps_pd(vl);
        const __m256d u0 = _mm256_round_pd(_mm256_blendv_pd(ul_d, _mm256_add_pd(_mm256_mul_pd(back, du), ul_d), clipped), FLOOR);
        const __m256d v0 = _mm256_round_pd(_mm256_blendv_pd(vl_d, _mm256_add_pd(_mm256_mul_pd(back, dv), vl_d), clipped), FLOOR);
        const __m256d u_whole = _mm256_round_pd(du, FLOOR);
        const __m256d v_whole = _mm256_round_pd(dv, FLOOR);
        g.u_change = _mm256_add_pd(_mm256_mul_pd(u_whole, units),
                                   _mm256_round_pd(_mm256_mul_pd(_mm256_sub_pd(du, u_whole), units), NEAREST));
        g.v_change = _mm256_add_pd(_mm256_mul_pd(v_whole, units),
                                   _mm256_round_pd(_mm256_mul_pd(_mm256_sub_pd(dv, v_whole), units), NEAREST));
        const __m256d steps = _mm256_sub_pd(_mm256_sub_pd(g.end, g.first), _mm256_set1_pd(1.0));  // pixels - 1
        g.u_begin = _mm256_mul_pd(u0, units);
        g.v_begin = _mm256_mul_pd(v0, units);
        g.settled = _mm256_and_pd(linear(u0, u_whole, g.u_begin, g.u_change, steps, src.width),
                                  linear(v0, v_whole, g.v_begin, g.v_change, steps, src.height));
        g.from_i = _mm256_cvttpd_epi32(g.first);
        const __m128i count = _mm_sub_epi32(_mm256_cvttpd_epi32(g.end), g.from_i);
        g.settled_rows = _mm256_movemask_pd(g.settled);
        g.lane_spans = g.rows_with_span & g.settled_rows;
        // Each settled span keeps pixels keep_from to keep_last: all of them,
        // or its unkeyed stretch when it is trimmed here. The other spans are
        // trimmed with the rest of the rows.
        g.keep_from = _mm_setzero_si128();
        g.keep_last = _mm_sub_epi32(count, _mm_set1_epi32(1));
        g.trimmed_here = 0;
        g.all_keyed = 0;
    }

    // The unkeyed stretches of the settled spans that worth_trimming takes:
    // those longer than a group.
    static void find_trims(const UnkeyedView& view, Group& g) {
        const __m256d count = _mm256_sub_pd(g.end, g.first);
        const __m256d group = _mm256_set1_pd(static_cast<double>(LANES));
        g.trimmed_here = g.lane_spans & _mm256_movemask_pd(_mm256_cmp_pd(count, group, _CMP_GT_OQ));
        if (g.trimmed_here == 0) return;
        __m128i first_kept, last_kept;
        const int kept = trim_four(view, g.u_begin, g.v_begin, g.u_change, g.v_change, count, g.trimmed_here,
                                   first_kept, last_kept);
        const __m128i trimmed = lanes_of(g.trimmed_here);
        g.keep_from = _mm_blendv_epi8(g.keep_from, first_kept, trimmed);
        g.keep_last = _mm_blendv_epi8(g.keep_last, last_kept, trimmed);
        g.all_keyed = g.trimmed_here & ~kept;
    }

    // Writes the group's spans, trimmed; returns how many.
    static int write_spans(const RotozoomPixels& dst, const RowEdges& e, const RotozoomPixels& src,
                           const UnkeyedView* view, const Group& g, RowSpan* spans) {
        const auto units_at = [&](__m256d begin, __m256d change) {
            return _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(begin, g.settled)),
                                 _mm_mullo_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(change, g.settled)), g.keep_from));
        };
        // Lanes without a span of theirs get an empty one at the row's start, which keeps
        // their prefetches in the target.
        const __m128i in_use = lanes_of(g.lane_spans);
        alignas(16) std::int32_t from[4], to[4], u[4], v[4], u_step[4], v_step[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(from), _mm_and_si128(_mm_add_epi32(g.from_i, g.keep_from), in_use));
        _mm_store_si128(reinterpret_cast<__m128i*>(to),
                        _mm_and_si128(_mm_add_epi32(_mm_add_epi32(g.from_i, g.keep_last), _mm_set1_epi32(1)), in_use));
        _mm_store_si128(reinterpret_cast<__m128i*>(u), units_at(g.u_begin, g.u_change));
        _mm_store_si128(reinterpret_cast<__m128i*>(v), units_at(g.v_begin, g.v_change));
        _mm_store_si128(reinterpret_cast<__m128i*>(u_step), _mm256_cvttpd_epi32(_mm256_and_pd(g.u_change, g.settled)));
        _mm_store_si128(reinterpret_cast<__m128i*>(v_step), _mm256_cvttpd_epi32(_mm256_and_pd(g.v_change, g.settled)));
        // Every lane is written out and the next span goes over the ones not
        // kept, so that no lane's answer is a branch.
        const int kept = g.lane_spans & ~g.all_keyed;
        int n = 0;
        for (int i = 0; i < g.used; ++i) {
            RowSpan& span = spans[n];
            LinearRun& run = span.run;
            run.row = dst.pixels + static_cast<std::ptrdiff_t>(e.row[g.at + i]) * dst.row_words;
            run.from = from[i];
            run.to = to[i];
            run.u = static_cast<std::uint32_t>(u[i]);
            run.v = static_cast<std::uint32_t>(v[i]);
            run.u_step = static_cast<std::uint32_t>(u_step[i]);
            run.v_step = static_cast<std::uint32_t>(v_step[i]);
            span.linear = true;
            span.trimmed = (g.trimmed_here >> i) & 1;
            // The span is drawn a few rows later: ask for its pixels now.
            __builtin_prefetch(run.row + run.from, 1);
            __builtin_prefetch(run.row + std::max(run.to - 1, run.from), 1);
            n += (kept >> i) & 1;
        }
        for (int rest = g.rows_with_span & ~g.settled_rows; rest != 0; rest &= rest - 1) {
            const int k = g.at + __builtin_ctz(rest);
            if (set_up_row(dst, e, k, src, spans[n]))
                n += trimmed(1, view, spans + n);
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
    static int far_from_unkeyed(const UnkeyedView& view, const RowEdges& e, int at, __m256d left, __m256d right,
                                const RotozoomPixels& src) {
        const __m256d au = _mm256_cvtps_pd(_mm_loadu_ps(e.ul + at));
        const __m256d av = _mm256_cvtps_pd(_mm_loadu_ps(e.vl + at));
        const __m256d bu = _mm256_cvtps_pd(_mm_loadu_ps(e.ur + at));
        const __m256d bv = _mm256_cvtps_pd(_mm_loadu_ps(e.vr + at));
        const __m256d low = _mm256_set1_pd(-0.5);
        const __m256d u_high = _mm256_set1_pd(src.width - 0.5);
        const __m256d v_high = _mm256_set1_pd(src.height - 0.5);
        __m256d inside = _mm256_and_pd(_mm256_cmp_pd(_mm256_min_pd(au, bu), low, _CMP_GE_OQ),
                                       _mm256_cmp_pd(_mm256_max_pd(au, bu), u_high, _CMP_LE_OQ));
        inside = _mm256_and_pd(inside, _mm256_and_pd(_mm256_cmp_pd(_mm256_min_pd(av, bv), low, _CMP_GE_OQ),
                                                     _mm256_cmp_pd(_mm256_max_pd(av, bv), v_high, _CMP_LE_OQ)));
        const __m256d du = _mm256_sub_pd(bu, au);
        const __m256d dv = _mm256_sub_pd(bv, av);
        // Pixels from the chord's start: its length, and those left of the
        // target that a clipped start steps over (each step's float rounding
        // is at most 2^-24 of the chord, which 1e-6 covers).
        const __m256d magnitude = _mm256_set1_pd(-0.0);
        const __m256d pixels = _mm256_andnot_pd(magnitude, _mm256_sub_pd(right, left));
        const __m256d clipped = _mm256_andnot_pd(magnitude, _mm256_min_pd(left, _mm256_setzero_pd()));
        const __m256d extent = _mm256_add_pd(_mm256_andnot_pd(magnitude, du), _mm256_andnot_pd(magnitude, dv));
        const __m256d slack = _mm256_add_pd(
            _mm256_add_pd(_mm256_set1_pd(4.0), _mm256_mul_pd(pixels, _mm256_set1_pd(1e-4))),
            _mm256_mul_pd(_mm256_add_pd(clipped, _mm256_set1_pd(1.0)), _mm256_mul_pd(extent, _mm256_set1_pd(1e-6))));
        // Bin j holds across from j to j + 1.
        const __m256d across_u = _mm256_set1_pd(view.across_u * FRACTION_UNITS);
        const __m256d across_v = _mm256_set1_pd(view.across_v * FRACTION_UNITS);
        const __m256d origin = _mm256_set1_pd(view.origin);
        const auto across = [&](__m256d u, __m256d v) {
            return _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(across_u, u), _mm256_mul_pd(across_v, v)), origin);
        };
        const __m256d across_a = across(au, av);
        const __m256d across_b = across(bu, bv);
        const __m256d bin_slack = _mm256_mul_pd(slack, _mm256_set1_pd(view.bins_per_texel));
        const __m256d lowest = _mm256_sub_pd(_mm256_min_pd(across_a, across_b), bin_slack);
        const __m256d highest = _mm256_add_pd(_mm256_max_pd(across_a, across_b), bin_slack);
        const __m256d beside = _mm256_or_pd(_mm256_cmp_pd(highest, _mm256_set1_pd(view.first_bin), _CMP_LT_OQ),
                                            _mm256_cmp_pd(lowest, _mm256_set1_pd(view.last_bin + 1.0), _CMP_GE_OQ));
        return _mm256_movemask_pd(_mm256_and_pd(inside, beside));
    }

    // unkeyed_stretch for the lanes in mask, on the doubles the set-up holds:
    // the same operations in the same order, so each lane's stretch is the
    // one unkeyed_stretch gives.
    static int trim_four(const UnkeyedView& view, __m256d u0, __m256d v0, __m256d du, __m256d dv, __m256d count,
                         int mask, __m128i& first_kept, __m128i& last_kept) {
        const __m256d across = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(view.across_u), u0),
                                                           _mm256_mul_pd(_mm256_set1_pd(view.across_v), v0)),
                                             _mm256_set1_pd(view.origin));
        const __m256d across_step = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(view.across_u), du),
                                                  _mm256_mul_pd(_mm256_set1_pd(view.across_v), dv));
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d across_end = _mm256_add_pd(across, _mm256_mul_pd(across_step, _mm256_sub_pd(count, one)));
        const __m256d slack = _mm256_set1_pd(BOUND_SLACK);
        constexpr int FLOOR = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
        constexpr int CEIL = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
        // std::min(a, b) is min_pd(b, a) and std::max(a, b) is max_pd(b, a).
        const __m256d lowest = _mm256_round_pd(_mm256_sub_pd(_mm256_min_pd(across_end, across), slack), FLOOR);
        const __m256d highest = _mm256_round_pd(_mm256_add_pd(_mm256_max_pd(across_end, across), slack), FLOOR);
        const __m256d last_bin = _mm256_set1_pd(static_cast<double>(view.bins - 1));
        const __m128i from_bins =
            _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(lowest, _mm256_setzero_pd()), last_bin));
        const __m128i to_bins = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(highest, _mm256_set1_pd(-1.0)), last_bin));
        alignas(16) std::int32_t from[4], to[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(from), from_bins);
        _mm_store_si128(reinterpret_cast<__m128i*>(to), to_bins);
        // Each lane's bounds stay in registers on their way into the vector:
        // a vector load of four separate stores would wait for all of them.
        float low[4] = {}, high[4] = {};
        if (mask & 1) bins_bounds(view, from[0], to[0], low[0], high[0]);
        if (mask & 2) bins_bounds(view, from[1], to[1], low[1], high[1]);
        if (mask & 4) bins_bounds(view, from[2], to[2], low[2], high[2]);
        if (mask & 8) bins_bounds(view, from[3], to[3], low[3], high[3]);
        const __m256d low_d = _mm256_cvtps_pd(_mm_setr_ps(low[0], low[1], low[2], low[3]));
        const __m256d high_d = _mm256_cvtps_pd(_mm_setr_ps(high[0], high[1], high[2], high[3]));
        const __m256d along = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(view.along_u), u0),
                                            _mm256_mul_pd(_mm256_set1_pd(view.along_v), v0));
        const __m256d along_step = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(view.along_u), du),
                                                 _mm256_mul_pd(_mm256_set1_pd(view.along_v), dv));
        const __m256d moves = _mm256_cmp_pd(along_step, _mm256_setzero_pd(), _CMP_NEQ_UQ);
        // 1 / along_step where the run moves, else 0 (the lane is drawn whole).
        const __m256d per_pixel = _mm256_and_pd(_mm256_div_pd(one, _mm256_blendv_pd(one, along_step, moves)), moves);
        const __m256d enter = _mm256_mul_pd(_mm256_sub_pd(low_d, along), per_pixel);
        const __m256d leave = _mm256_mul_pd(_mm256_sub_pd(high_d, along), per_pixel);
        const __m256d lower = _mm256_min_pd(leave, enter);
        const __m256d upper = _mm256_max_pd(leave, enter);
        const __m256d index_slack = _mm256_set1_pd(INDEX_SLACK);
        const __m256d minus_one = _mm256_set1_pd(-1.0);
        const __m256d first = _mm256_blendv_pd(
            minus_one, _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(lower, index_slack), minus_one), count), moves);
        const __m256d last = _mm256_blendv_pd(
            count, _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(upper, index_slack), minus_one), count), moves);
        const __m128i counts = _mm256_cvttpd_epi32(count);
        const __m128i first_i = _mm_max_epi32(_mm_setzero_si128(), _mm256_cvttpd_epi32(_mm256_round_pd(first, CEIL)));
        const __m128i last_i =
            _mm_min_epi32(_mm_sub_epi32(counts, _mm_set1_epi32(1)), _mm256_cvttpd_epi32(_mm256_round_pd(last, FLOOR)));
        first_kept = first_i;
        last_kept = last_i;
        // The lanes with a stretch: some bin holds a bound, the bins are in
        // order and so are the pixels.
        const int some = _mm256_movemask_pd(_mm256_cmp_pd(low_d, high_d, _CMP_LE_OQ));
        const __m128i out_of_order =
            _mm_or_si128(_mm_cmpgt_epi32(from_bins, to_bins), _mm_cmpgt_epi32(first_i, last_i));
        return some & ~_mm_movemask_ps(_mm_castsi128_ps(out_of_order));
    }

    // linear_run's answer for lanes whose values are exact in doubles, and
    // false for the others: start within 2^31, whole step within the size
    // (at most 32767), so begin + change * steps stays below 2^50.
    static __m256d linear(__m256d start, __m256d whole, __m256d begin, __m256d change, __m256d steps,
                          std::int32_t size) {
        const __m256d zero = _mm256_setzero_pd();
        const __m256d extent = _mm256_set1_pd(static_cast<double>(size));
        const __m256d limit = _mm256_set1_pd(static_cast<double>(size) * FRACTION_UNITS);
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), start);
        __m256d ok = _mm256_cmp_pd(magnitude, _mm256_set1_pd(START_LIMIT), _CMP_LE_OQ);
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(whole, _mm256_xor_pd(extent, _mm256_set1_pd(-0.0)), _CMP_GE_OQ));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(whole, extent, _CMP_LE_OQ));
        const __m256d last = _mm256_add_pd(begin, _mm256_mul_pd(change, steps));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_min_pd(begin, last), zero, _CMP_GE_OQ));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_max_pd(begin, last), limit, _CMP_LT_OQ));
        return ok;
    }
};

}  // namespace
}  // namespace vrell
