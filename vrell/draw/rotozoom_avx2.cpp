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
    static V add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V maddubs16(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    static V set1_64(std::uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
    static V blendv8(V a, V b, V mask) { return _mm256_blendv_epi8(a, b, mask); }
    // Lane 0, or lane LANES / 2, in every lane.
    static V first_lane(V a) { return _mm256_broadcastd_epi32(_mm256_castsi256_si128(a)); }
    static V middle_lane(V a) { return _mm256_permutevar8x32_epi32(a, _mm256_set1_epi32(4)); }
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
        const V index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const V lane_u = _mm256_add_epi32(set1_32(u), _mm256_mullo_epi32(index, set1_32(u_step)));
        const V lane_v = _mm256_add_epi32(set1_32(v), _mm256_mullo_epi32(index, set1_32(v_step)));
        const V magic = set1_32(PER_UNIT_MAGIC);
        const V u_even = _mm256_mul_epu32(lane_u, magic);
        const V u_odd = _mm256_mul_epu32(_mm256_srli_epi64(lane_u, 32), magic);
        const V v_even = _mm256_mul_epu32(lane_v, magic);
        const V v_odd = _mm256_mul_epu32(_mm256_srli_epi64(lane_v, 32), magic);
        // Words of each 64-bit pair of lanes: 0 even u, 1 even v, 2 odd u, 3 odd v.
        const V even = _mm256_blend_epi16(_mm256_srli_epi64(u_even, 45), _mm256_srli_epi64(v_even, 29), 0x22);
        const V odd = _mm256_blend_epi16(_mm256_srli_epi64(u_odd, 13), _mm256_slli_epi64(v_odd, 3), 0x88);
        q = _mm256_blend_epi16(even, odd, 0xCC);
        // The remainders are below 2^16, so the low words of the units give them.
        const V units = _mm256_blend_epi16(lane_u, _mm256_slli_epi32(lane_v, 16), 0xAA);
        rem = _mm256_sub_epi16(units, _mm256_mullo_epi16(q, set1_16(FRACTION_UNITS)));
    }
    static int movemask8(V a) { return _mm256_movemask_epi8(a); }
    // Eight scalar loads with inserts: on the CPUs at hand no slower than the
    // gather instruction. The indices leave the vector two at a time (each
    // 64-bit move carries two), which halves the transfers out of it.
    [[gnu::always_inline]] static V gather(const Color* base, V index) {
        const __m128i lo = _mm256_castsi256_si128(index);
        const __m128i hi = _mm256_extracti128_si256(index, 1);
        const auto at = [base](std::uint64_t pair, int which) {
            return static_cast<int>(base[static_cast<std::uint32_t>(pair >> (32 * which))]);
        };
        const auto p0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(lo));
        const auto p1 = static_cast<std::uint64_t>(_mm_extract_epi64(lo, 1));
        const auto p2 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(hi));
        const auto p3 = static_cast<std::uint64_t>(_mm_extract_epi64(hi, 1));
        __m128i a = _mm_cvtsi32_si128(at(p0, 0));
        a = _mm_insert_epi32(a, at(p0, 1), 1);
        a = _mm_insert_epi32(a, at(p1, 0), 2);
        a = _mm_insert_epi32(a, at(p1, 1), 3);
        __m128i b = _mm_cvtsi32_si128(at(p2, 0));
        b = _mm_insert_epi32(b, at(p2, 1), 1);
        b = _mm_insert_epi32(b, at(p3, 0), 2);
        b = _mm_insert_epi32(b, at(p3, 1), 3);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    }
};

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
struct Avx2Rows {
    static constexpr bool TRIMS = true;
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
        int has_span;  // bit i: row at + i has a span
        __m256d u_begin, v_begin, u_change, v_change, settled;
        __m128i from_i;
        int in_lanes;  // bit i: lane i settled its row
        int drawn;     // bit i: lane i's span is drawn from the lanes
        int trims;     // bit i: lane i's span is trimmed here
        int dropped;   // bit i: lane i's trimmed span meets no unkeyed texel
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
            any |= g[k].has_span;
        }
        if (any == 0) return 0;
        for (Group& group : g)
            if (group.has_span != 0) find_steps(e, src, group);
        if (view != nullptr)
            for (Group& group : g)
                if (group.has_span != 0) find_trims(*view, group);
        int n = 0;
        for (const Group& group : g)
            if (group.has_span != 0) n += write_spans(dst, e, src, view, group, spans + n);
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
        g.has_span = _mm256_movemask_pd(has) & ((1 << g.used) - 1);
        if (view != nullptr && g.has_span != 0) g.has_span &= ~far_from_unkeyed(*view, e, at, g.left, g.right, src);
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
        g.in_lanes = _mm256_movemask_pd(g.settled);
        g.drawn = g.has_span & g.in_lanes;
        // Each settled span keeps pixels keep_from to keep_last: all of them,
        // or its unkeyed stretch when it is trimmed here. The other spans are
        // trimmed with the rest of the rows.
        g.keep_from = _mm_setzero_si128();
        g.keep_last = _mm_sub_epi32(count, _mm_set1_epi32(1));
        g.trims = 0;
        g.dropped = 0;
    }

    // The unkeyed stretches of the settled spans that worth_trimming takes:
    // those longer than a group.
    static void find_trims(const UnkeyedView& view, Group& g) {
        const __m256d count = _mm256_sub_pd(g.end, g.first);
        const __m256d group = _mm256_set1_pd(static_cast<double>(Avx2::LANES));
        g.trims = g.drawn & _mm256_movemask_pd(_mm256_cmp_pd(count, group, _CMP_GT_OQ));
        if (g.trims == 0) return;
        __m128i first_kept, last_kept;
        const int kept = trim_four(view, g.u_begin, g.v_begin, g.u_change, g.v_change, count, g.trims, first_kept,
                                   last_kept);
        const __m128i trimmed = lanes_of(g.trims);
        g.keep_from = _mm_blendv_epi8(g.keep_from, first_kept, trimmed);
        g.keep_last = _mm_blendv_epi8(g.keep_last, last_kept, trimmed);
        g.dropped = g.trims & ~kept;
    }

    // Writes the group's spans, trimmed; returns how many.
    static int write_spans(const RotozoomPixels& dst, const RowEdges& e, const RotozoomPixels& src,
                           const UnkeyedView* view, const Group& g, RowSpan* spans) {
        const auto units_at = [&](__m256d begin, __m256d change) {
            return _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(begin, g.settled)),
                                 _mm_mullo_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(change, g.settled)), g.keep_from));
        };
        // Lanes not drawn get an empty span at the row's start, which keeps
        // their prefetches in the target.
        const __m128i in_use = lanes_of(g.drawn);
        alignas(16) std::int32_t from[4], to[4], u[4], v[4], u_step[4], v_step[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(from), _mm_and_si128(_mm_add_epi32(g.from_i, g.keep_from), in_use));
        _mm_store_si128(reinterpret_cast<__m128i*>(to),
                        _mm_and_si128(_mm_add_epi32(_mm_add_epi32(g.from_i, g.keep_last), _mm_set1_epi32(1)), in_use));
        _mm_store_si128(reinterpret_cast<__m128i*>(u), units_at(g.u_begin, g.u_change));
        _mm_store_si128(reinterpret_cast<__m128i*>(v), units_at(g.v_begin, g.v_change));
        _mm_store_si128(reinterpret_cast<__m128i*>(u_step), _mm256_cvttpd_epi32(_mm256_and_pd(g.u_change, g.settled)));
        _mm_store_si128(reinterpret_cast<__m128i*>(v_step), _mm256_cvttpd_epi32(_mm256_and_pd(g.v_change, g.settled)));
        // Every lane is written out and the next span goes over the ones not
        // taken, so that no lane's answer is a branch.
        const int taken = g.drawn & ~g.dropped;
        int n = 0;
        for (int i = 0; i < g.used; ++i) {
            RowSpan& span = spans[n];
            span.row = dst.pixels + static_cast<std::ptrdiff_t>(e.row[g.at + i]) * dst.row_words;
            span.from = from[i];
            span.to = to[i];
            span.linear = true;
            span.trimmed = (g.trims >> i) & 1;
            span.u = static_cast<std::uint32_t>(u[i]);
            span.v = static_cast<std::uint32_t>(v[i]);
            span.u_step = static_cast<std::uint32_t>(u_step[i]);
            span.v_step = static_cast<std::uint32_t>(v_step[i]);
            // The span is drawn a few rows later: ask for its pixels now.
            __builtin_prefetch(span.row + span.from, 1);
            __builtin_prefetch(span.row + std::max(span.to - 1, span.from), 1);
            n += (taken >> i) & 1;
        }
        for (int rest = g.has_span & ~g.in_lanes; rest != 0; rest &= rest - 1) {
            const int k = g.at + __builtin_ctz(rest);
            if (set_up_row(dst, e.row[k], e.xl[k], e.ul[k], e.vl[k], e.xr[k], e.ur[k], e.vr[k], src, spans[n]))
                n += trimmed(1, view, spans + n);
        }
        return n;
    }

    // Trims n spans set up by set_up_row as the walk would, in place;
    // returns how many are kept. (Trimming takes no blend: any COPY does.)
    static int trimmed(int n, const UnkeyedView* view, RowSpan* spans) {
        if (view == nullptr) return n;
        return keep_spans(spans, n,
                          [view](RowSpan& span) { return VectorLinear<Avx2, true, false>::trim(span, view); });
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

    // All ones in the lanes whose bit is set in mask (bit i: lane i).
    static __m128i lanes_of(int mask) {
        return _mm_cmpgt_epi32(_mm_and_si128(_mm_set1_epi32(mask), _mm_setr_epi32(1, 2, 4, 8)), _mm_setzero_si128());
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
    const std::size_t n = std::min(x.size(), MOST);
    // Lanes past n hold 0, which no round changes.
    alignas(16) float lanes[MOST] = {};
    std::copy_n(x.begin(), n, lanes);
    __m128 v[MOST / 4];
    const std::size_t vectors = (n + 3) / 4;
    for (std::size_t k = 0; k < vectors; ++k) v[k] = _mm_load_ps(lanes + 4 * k);
    const __m256d period = _mm256_set1_pd(ROTOZOOM_ANGLE_PERIOD);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d eight = _mm256_set1_pd(8.0);
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(0xFF800000u));
    for (int more = 1; more != 0;) {
        more = 0;
        for (std::size_t k = 0; k < vectors; ++k) {
            const __m256d value = _mm256_cvtps_pd(v[k]);
            const int active = _mm256_movemask_pd(_mm256_cmp_pd(value, period, _CMP_GE_OQ));
            more |= active;
            const __m128i bits = _mm_castps_si128(v[k]);
            const __m256d low = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_and_si128(bits, exponent)));
            const __m256d room = _mm256_sub_pd(value, _mm256_add_pd(low, eight));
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
            const __m256d jumps = _mm256_and_pd(_mm256_cmp_pd(room, zero, _CMP_GE_OQ), _mm256_add_pd(whole, one));
            const __m128 jumped = _mm256_cvtpd_ps(_mm256_sub_pd(value, _mm256_mul_pd(jumps, amount)));
            const __m128 stepped = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_cvtps_pd(jumped), period));
            v[k] = _mm_blendv_ps(v[k], stepped, _mm_castsi128_ps(Avx2Rows::lanes_of(active)));
        }
    }
    for (std::size_t k = 0; k < vectors; ++k) _mm_store_ps(lanes + 4 * k, v[k]);
    std::copy_n(lanes, n, x.begin());
}

}  // namespace

extern const RotozoomRows ROTOZOOM_ROWS_AVX2 = avx2_rows;
extern const RotozoomReduceTogether ROTOZOOM_REDUCE_TOGETHER_AVX2 = avx2_reduce_together;

}  // namespace vrell
#else
namespace vrell {
extern const RotozoomRows ROTOZOOM_ROWS_AVX2 = nullptr;
extern const RotozoomReduceTogether ROTOZOOM_REDUCE_TOGETHER_AVX2 = nullptr;
}
#endif
