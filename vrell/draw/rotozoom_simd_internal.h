// Internal: the linear span walk in vector lanes, written once over a small
// table of operations (OPS) that the SSE4.1, the AVX2 and the AVX-512 file
// each supply. It writes exactly what walk_span_linear writes:
// - Each lane holds one pixel's texel coordinates as 16-bit (quotient,
//   remainder) pairs of texel * 10000 + accumulator, u in the low half of a
//   32-bit lane and v in the high half. A step of LANES pixels adds a fixed
//   (quotient, remainder) and carries at most once, the same integer
//   recurrence as the plain walk; quotients of the lanes in use stay below
//   32768, so arithmetic modulo 2^16 gives them exactly.
// - The texel index is u + v * row_words, one 16-bit multiply-add.
// - A keyed texel, or a lane past the run's end, keeps its pixel: a select
//   in the lanes, or a masked store where the instruction set has one.
// - Opacity 255 and a destination alpha of 0 are selects; onto alpha 255 the
//   blend is exact in 16-bit lanes: byte pairs times signed byte weights
//   where the opacity's weights fit a byte, else words (Cd * (256 - a) +
//   Cs * a <= 65280). A group with any other destination alpha takes the
//   plain blend for those pixels.
// The pixels after the last whole group take one more group with the lanes
// past the end kept, where they lie inside the row (or the stores are
// masked), else the plain walk.
#pragma once

#include <algorithm>
#include <concepts>
#include <type_traits>
#include <smmintrin.h>

#include <vrell/draw/rotozoom_walk_internal.h>

namespace vrell {
namespace {

inline std::uint32_t pair(std::int64_t low, std::int64_t high) {
    return (static_cast<std::uint32_t>(low) & 0xFFFFu) | (static_cast<std::uint32_t>(high) << 16);
}

// The stretch of a linear run that can meet an unkeyed texel, from a view of
// the source's unkeyed shape: pixel i of the run has its u coordinate at
// u + i * u_step units (u_step signed), v likewise. Pixels outside [first,
// last] meet only keyed texels; false when every pixel does.
// - Along the run, across moves linearly: the run's pixels fall in the bins
//   between its ends' bins, and their along lies within those bins' bounds.
// - along moves linearly too, so that range is a range of pixel indices.
// In doubles every value here is off by far less than the bounds' slack
// (10^-6 texel) and each index by far less than INDEX_SLACK.
inline constexpr double BOUND_SLACK = 1e-6;  // texels
inline constexpr double INDEX_SLACK = 1e-3;  // pixels

// The least low and the greatest high of bins from to to, when from <= to
// (any bounds otherwise): up to 8 bins are two runs of a length 2^k that
// together cover them; more take runs of 8 in turn.
[[gnu::always_inline]] inline void bins_bounds(const UnkeyedView& view, std::int32_t from, std::int32_t to,
                                               float& low, float& high) {
    constexpr int TOP = UNKEYED_RUN_LEVELS - 1;
    constexpr std::int32_t LONGEST = 1 << TOP;
    const std::int32_t count = std::max(to - from + 1, 1);
    if (count <= LONGEST) {
        const int level = 31 - __builtin_clz(static_cast<unsigned>(count));
        const std::int32_t second = from + count - (1 << level);
        const BinRun& a = view.run(level, from);
        const BinRun& b = view.run(level, second);
        low = std::min(a.low, b.low);
        high = std::max(a.high, b.high);
        return;
    }
    low = view.run(TOP, to - LONGEST + 1).low;
    high = view.run(TOP, to - LONGEST + 1).high;
    for (std::int32_t at = from; at <= to - LONGEST; at += LONGEST) {
        low = std::min(low, view.run(TOP, at).low);
        high = std::max(high, view.run(TOP, at).high);
    }
}

inline bool unkeyed_stretch(const UnkeyedView& view, std::uint32_t u, std::uint32_t v, std::uint32_t u_step,
                            std::uint32_t v_step, std::int32_t count, std::int32_t& first, std::int32_t& last) {
    const auto u0 = static_cast<double>(u);
    const auto v0 = static_cast<double>(v);
    const auto du = static_cast<double>(static_cast<std::int32_t>(u_step));
    const auto dv = static_cast<double>(static_cast<std::int32_t>(v_step));
    const double across = view.across_u * u0 + view.across_v * v0 - view.origin;
    const double across_end = across + (view.across_u * du + view.across_v * dv) * (count - 1);
    // Every point of the source lies in some bin: bins past the ends hold
    // none, and the clamps only keep the reads inside.
    const double lowest = std::floor(std::min(across, across_end) - BOUND_SLACK);
    const double highest = std::floor(std::max(across, across_end) + BOUND_SLACK);
    const auto from = static_cast<std::int32_t>(std::clamp(lowest, 0.0, static_cast<double>(view.bins - 1)));
    const auto to = static_cast<std::int32_t>(std::clamp(highest, -1.0, static_cast<double>(view.bins - 1)));
    float low = 0.0f;
    float high = 0.0f;
    bins_bounds(view, from, to, low, high);
    const double along = view.along_u * u0 + view.along_v * v0;
    const double along_step = view.along_u * du + view.along_v * dv;
    // A run that stands still is drawn whole.
    const double per_pixel = along_step != 0.0 ? 1.0 / along_step : 0.0;
    double enter = (static_cast<double>(low) - along) * per_pixel;
    double leave = (static_cast<double>(high) - along) * per_pixel;
    const double lower = std::min(enter, leave);
    const double upper = std::max(enter, leave);
    const auto end = static_cast<double>(count);
    // Without branches: the answer's parts are ready long after the row's
    // other work, which need not wait on a guess about them.
    enter = along_step != 0.0 ? std::clamp(lower - INDEX_SLACK, -1.0, end) : -1.0;
    leave = along_step != 0.0 ? std::clamp(upper + INDEX_SLACK, -1.0, end) : end;
    first = std::max(0, static_cast<std::int32_t>(std::ceil(enter)));
    last = std::min(count - 1, static_cast<std::int32_t>(std::floor(leave)));
    return (low <= high) & (from <= to) & (first <= last);
}

// Narrows a linear run to its stretch that can meet an unkeyed texel. False
// when none can. Runs of a group or less are drawn whole: their one group
// costs less than finding their stretch.
inline bool worth_trimming(std::int32_t count, int lanes) { return count > lanes; }

inline bool trim_run(const UnkeyedView& view, LinearRun& run) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!unkeyed_stretch(view, run.u, run.v, run.u_step, run.v_step, run.to - run.from, first, last)) return false;
    run.u += run.u_step * static_cast<std::uint32_t>(first);
    run.v += run.v_step * static_cast<std::uint32_t>(first);
    run.to = run.from + last + 1;
    run.from += first;
    return true;
}

// Trims a set-up span for a path of LANES lanes; false when it meets only
// keyed texels. Only linear spans longer than a group are trimmed.
inline bool trim_span(RowSpan& span, const UnkeyedView& view, int lanes) {
    if (!span.linear || span.trimmed || !worth_trimming(span.run.to - span.run.from, lanes)) return true;
    return trim_run(view, span.run);
}

// Keeps, in their order, the first n spans that trim_span keeps; returns
// how many.
inline int trim_spans(RowSpan* spans, int n, const UnkeyedView& view, int lanes) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (!trim_span(spans[i], view, lanes)) continue;
        if (kept != i) spans[kept] = spans[i];
        ++kept;
    }
    return kept;
}

// The plain row set-up, then the trim of a path of LANES lanes.
template <int LANES>
struct TrimmingRows {
    static int set_up(const RotozoomPixels& dst, const RowEdges& e, int count, const RotozoomPixels& src,
                      const UnkeyedView* view, RowSpan* spans) {
        const int n = PlainRows::set_up(dst, e, count, src, view, spans);
        return view != nullptr ? trim_spans(spans, n, *view, LANES) : n;
    }
};

// A coordinate of a span that is not linear as a whole, as clamped linear
// units. Started at texel 0 or above, its texel * 10000 + accumulator runs
// linearly until it falls below 0, where the walk raises it to 0 and it
// stays (falling, a step adds at most 0 to its texel); the read clamps it to
// the last texel. So it reads its linear units' texel clamped to the source.
// Started below 0, falling or standing, it reads texel 0 throughout; rising
// from there it is raised part way, which no linear units hold (false). The
// units are held biased by CLAMP_BIAS, so that the lanes' unsigned split
// takes them and gives quotients that, less 32768, lie in 16-bit lanes
// (false when they would not).
inline constexpr std::int64_t CLAMP_BIAS = 32768 * static_cast<std::int64_t>(FRACTION_UNITS);
inline bool clamped_units(std::int64_t texel, std::int64_t whole, std::int32_t fraction, std::int32_t count,
                          std::uint32_t& first, std::uint32_t& step) {
    const std::int64_t change = whole * FRACTION_UNITS + fraction;
    if (texel < 0 && change > 0) return false;
    const std::int64_t begin = texel < 0 ? 0 : texel * FRACTION_UNITS;
    const std::int64_t per_pixel = texel < 0 ? 0 : change;
    if (per_pixel < -CLAMP_BIAS || per_pixel > CLAMP_BIAS || begin >= CLAMP_BIAS) return false;
    const std::int64_t last = begin + per_pixel * (count - 1);
    if (last < -CLAMP_BIAS || last >= CLAMP_BIAS) return false;
    first = static_cast<std::uint32_t>(begin + CLAMP_BIAS);
    step = static_cast<std::uint32_t>(per_pixel);
    return true;
}

// A span's run as clamped units, in place of its linear fields (which a
// span that is not linear leaves unused); false when a coordinate has none.
inline bool clamp_span(RowSpan& span) {
    const SpanWalk& w = span.walk;
    LinearRun& run = span.run;
    const std::int32_t count = run.to - run.from;
    return clamped_units(w.u, w.u_step, w.u_fraction, count, run.u, run.u_step) &&
           clamped_units(w.v, w.v_step, w.v_fraction, count, run.v, run.v_step);
}

// ---- the table of operations ------------------------------------------------------

// What each instruction set's table supplies. V: a vector of LANES 32-bit
// lanes; M: one truth per 32-bit lane, M16 one per 16-bit lane (vectors of
// all ones or zeros, or mask registers). MASKED_STORES: whether a store can
// leave lanes out without touching their memory.
template <class O>
concept VectorOps = requires(typename O::V a, typename O::M m, typename O::M16 m16, Color* out, __m128i* quarters) {
    { O::LANES } -> std::convertible_to<int>;
    { O::MASKED_STORES } -> std::convertible_to<bool>;
    { O::eq32(a, a) } -> std::same_as<typename O::M>;
    { O::gt16(a, a) } -> std::same_as<typename O::M16>;
    { O::select(m, a, a) } -> std::same_as<typename O::V>;
    { O::all(m) } -> std::same_as<bool>;
    { O::lane_bits(m) } -> std::same_as<int>;
    O::store_unless(out, m, a);
    O::quarters(a, quarters);
};

// floor(units / 10000) as (units * M) >> 45, M = ceil(2^45 / 10000) =
// 3518437209: M * 10000 - 2^45 = 1168, so for units below 2^31 the product
// overshoots units / 10000 by less than 2^31 * 1168 / 2^45 / 10000 < 1 /
// 10000, which carries no remainder up to 9999 past the next quotient. Lanes
// outside that range are never read.
inline constexpr std::uint32_t PER_UNIT_MAGIC = 3518437209u;

// Lane i: texel * 10000 + accumulator of pixel i of a run, split into 16-bit
// (quotient, remainder) pairs, u low and v high. The 64-bit products of the
// even and the odd lanes hold their quotients at bit 45; each is shifted
// straight into its word, so the pairs take word blends only.
template <VectorOps OPS>
[[gnu::always_inline]] inline void lane_starts(const LinearRun& run, typename OPS::V& q, typename OPS::V& rem) {
    using V = typename OPS::V;
    const V index = OPS::lane_index();
    const V lane_u = OPS::add32(OPS::set1_32(run.u), OPS::mullo32(index, OPS::set1_32(run.u_step)));
    const V lane_v = OPS::add32(OPS::set1_32(run.v), OPS::mullo32(index, OPS::set1_32(run.v_step)));
    const V magic = OPS::set1_32(PER_UNIT_MAGIC);
    const V u_even = OPS::mul_epu32(lane_u, magic);
    const V u_odd = OPS::mul_epu32(OPS::template srli64<32>(lane_u), magic);
    const V v_even = OPS::mul_epu32(lane_v, magic);
    const V v_odd = OPS::mul_epu32(OPS::template srli64<32>(lane_v), magic);
    // Words of each 64-bit pair of lanes: 0 even u, 1 even v, 2 odd u, 3 odd v.
    const V even = OPS::template blend16<0x22>(OPS::template srli64<45>(u_even), OPS::template srli64<29>(v_even));
    const V odd = OPS::template blend16<0x88>(OPS::template srli64<13>(u_odd), OPS::template slli64<3>(v_odd));
    q = OPS::template blend16<0xCC>(even, odd);
    // The remainders are below 2^16, so the low words of the units give them.
    const V units = OPS::template blend16<0xAA>(lane_u, OPS::template slli32<16>(lane_v));
    rem = OPS::sub16(units, OPS::mullo16(q, OPS::set1_16(FRACTION_UNITS)));
}

// Four texels by scalar loads and inserts: on the CPUs at hand no slower
// than the gather instruction. The indices leave the vector two at a time
// (each 64-bit move carries two), which halves the transfers out of it.
[[gnu::always_inline]] inline __m128i gather4(const Color* base, __m128i index) {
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

// The texels at index, four lanes at a time.
template <VectorOps OPS>
[[gnu::always_inline]] inline typename OPS::V gather(const Color* base, typename OPS::V index) {
    constexpr int QUARTERS = OPS::LANES / 4;
    __m128i quarters[QUARTERS];
    OPS::quarters(index, quarters);
    for (__m128i& q : quarters) q = gather4(base, q);
    return OPS::from_quarters(quarters);
}

// A table of operations may also hold a small source whole in registers
// (Table, up to TABLE_TEXELS texels from its first), where a lookup by index
// costs a few instructions against a gather's loads and inserts. Every index
// a run reads lies below the source's extent, so the table gives the very
// texels the gather would.
template <class O>
concept TexelTable = requires(const Color* p, int count, const typename O::Table& t, typename O::V index) {
    { O::TABLE_TEXELS } -> std::convertible_to<int>;
    { O::load_table(p, count) } -> std::same_as<typename O::Table>;
    { O::look_up(t, index) } -> std::same_as<typename O::V>;
};

template <class O>
struct TableOf {
    struct Table {};
    static constexpr std::int64_t TEXELS = 0;
    static Table load(const Color*, int) { return {}; }
};

template <TexelTable O>
struct TableOf<O> {
    using Table = typename O::Table;
    static constexpr std::int64_t TEXELS = O::TABLE_TEXELS;
    static Table load(const Color* p, int count) { return O::load_table(p, count); }
};

// The words from a source's first texel to its last one.
inline std::int64_t texel_extent(const RotozoomPixels& src) {
    return static_cast<std::int64_t>(src.height - 1) * src.row_words + src.width;
}

// ---- the vector spans -------------------------------------------------------------

template <VectorOps OPS, bool KEYED, bool COPY_TEXELS>
struct VectorSpans {
    using V = typename OPS::V;
    using M = typename OPS::M;
    static constexpr int LANES = OPS::LANES;

    // The blend onto alpha 255: d * (256 - a) + s * a, shifted right by 8, on
    // each colour byte. That is d + floor((s - d) a / 256), and also
    // s + floor((d - s)(256 - a) / 256). For a below 128 (above 128) one
    // multiply-add of the byte pairs (s, d) by the signed byte weights
    // (a, -a) (by (a - 256, 256 - a)) gives the product exactly in 16 bits;
    // its high byte, added to the base byte d (s), both modulo 256, is the
    // blend, which lies in 0 to 255. The alpha pair weighs 0, so onto d it
    // keeps the 255 there. Opacity 128 fits no signed byte: it takes words.
    enum class Blend { onto_destination, onto_source, words };
    static Blend blend_of(std::uint32_t opacity) {
        if (COPY_TEXELS) return Blend::words;  // nothing is blended: its constants go unused
        return opacity < 128 ? Blend::onto_destination : opacity > 128 ? Blend::onto_source : Blend::words;
    }
    // The blend's constants: byte weights, or the words 256 - a and a.
    struct Blender {
        V first;
        V second;
    };
    template <Blend B>
    static Blender blender(std::uint32_t opacity) {
        if constexpr (B == Blend::words)
            return {OPS::set1_16(static_cast<std::uint16_t>(256 - opacity)),
                    OPS::set1_16(static_cast<std::uint16_t>(opacity))};
        const auto weight = [](std::int32_t w) { return static_cast<std::uint64_t>(static_cast<std::uint8_t>(w)); };
        const std::int32_t on_source = B == Blend::onto_destination ? static_cast<std::int32_t>(opacity)
                                                                      : static_cast<std::int32_t>(opacity) - 256;
        const std::uint64_t pair = weight(on_source) | weight(-on_source) << 8;
        return {OPS::set1_64(pair | pair << 16 | pair << 32), OPS::zero()};
    }
    template <Blend B>
    static V blend_opaque(V d, V s, const Blender& k) {
        const V opaque_alpha = OPS::template slli32<24>(OPS::ones());
        if constexpr (B == Blend::words) {
            const V zero = OPS::zero();
            const V low = OPS::srli16_8(OPS::add16(OPS::mullo16(OPS::unpacklo8(d, zero), k.first),
                                                    OPS::mullo16(OPS::unpacklo8(s, zero), k.second)));
            const V high = OPS::srli16_8(OPS::add16(OPS::mullo16(OPS::unpackhi8(d, zero), k.first),
                                                     OPS::mullo16(OPS::unpackhi8(s, zero), k.second)));
            return OPS::or_(OPS::packus16(low, high), opaque_alpha);
        }
        const V change = OPS::packus16(OPS::srli16_8(OPS::maddubs16(OPS::unpacklo8(s, d), k.first)),
                                       OPS::srli16_8(OPS::maddubs16(OPS::unpackhi8(s, d), k.first)));
        if constexpr (B == Blend::onto_destination) return OPS::add8(d, change);
        return OPS::or_(OPS::add8(s, change), opaque_alpha);
    }

    // The lanes whose texel the key leaves out: it compares the low 24
    // bits, so the alpha byte is shifted out.
    static M keyed_lanes(V s, V key_high) { return OPS::eq32(OPS::template slli32<8>(s), key_high); }

    // The pixels of a group whose destination alpha is neither 0 nor 255
    // (bit i of partial: lane i), by the plain blend. Out of line: rare, and
    // it would crowd the registers of the loop.
    [[gnu::noinline]] static void blend_partial(Color* out, V s, V d, int partial, std::uint32_t opacity) {
        Color texels[LANES];
        Color under[LANES];
        OPS::storeu(texels, s);
        OPS::storeu(under, d);
        for (int i = 0; i < LANES; ++i)
            if (partial & (1 << i)) out[i] = blend_pixel(texels[i], under[i], opacity);
    }

    // Writes one group of texels s at out; kept lanes (keyed texels, lanes
    // past a run's end) keep their pixel. TAIL: the group's last lanes may
    // lie past the row's end, which only masked loads and stores may touch.
    template <Blend B, bool TAIL>
    static void draw_group(Color* out, V s, M kept, M in_row, const Blender& blend, std::uint32_t opacity) {
        if constexpr (COPY_TEXELS) {
            OPS::store_unless(out, kept, s);
            return;
        }
        const V d = TAIL ? OPS::load_where(out, in_row) : OPS::loadu(out);
        // The alpha byte, sign-extended: 0 for alpha 0, all ones for 255.
        const V ad = OPS::srai32_24(d);
        const M opaque = OPS::eq32(ad, OPS::ones());
        const V blended = blend_opaque<B>(d, s, blend);
        // Onto alpha 255 only (a frame buffer's pixels): the blend is all.
        if (OPS::all(OPS::mask_or(opaque, kept))) {
            OPS::store_unless(out, kept, blended);
            return;
        }
        // Alpha 0 takes the texel as it is; alphas 1 to 254 blend one by one.
        const M clear = OPS::eq32(ad, OPS::zero());
        OPS::store_unless(out, kept, OPS::select(clear, s, blended));
        const int partial = ~OPS::lane_bits(OPS::mask_or(OPS::mask_or(clear, opaque), kept)) & ((1 << LANES) - 1);
        if (partial != 0) blend_partial(out, s, d, partial, opacity);
    }

    // A run's lanes at its first pixel, and their step per group: worked
    // out for all of a batch's spans before any is drawn, so that no span's
    // first group waits on this chain after the previous span's last.
    struct Lanes {
        V q, rem;
        V q_step, r_step;
    };

    static void start(const LinearRun& run, Lanes& out) {
        // Lane i starts at pixel i; the steps are signed (a falling
        // coordinate's step wrapped as unsigned). The starts of lanes in use
        // lie in 0 to 2^31 - 1; lanes past the end are masked off.
        lane_starts<OPS>(run, out.q, out.rem);
        // A run of one group or less never takes the step on to a lane it reads.
        if (run.to - run.from <= LANES) {
            out.q_step = out.r_step = OPS::zero();
            return;
        }
        // A group's step from the lanes themselves: lane LANES / 2 less lane
        // 0 is half of it, as (quotient, remainder), remainder in 0 to 9999
        // once borrowed for; doubled, with one carry, it is the whole. The
        // step is taken only past a first group, where that lane is in use.
        const V units = OPS::set1_16(FRACTION_UNITS);
        V q_half = OPS::sub16(OPS::middle_lane(out.q), OPS::first_lane(out.q));
        V rem_half = OPS::sub16(OPS::middle_lane(out.rem), OPS::first_lane(out.rem));
        const auto borrow = OPS::gt16(OPS::zero(), rem_half);
        rem_half = OPS::add16_where(borrow, rem_half, units);
        q_half = OPS::dec16_where(borrow, q_half);
        const V rem_step = OPS::add16(rem_half, rem_half);
        const auto carry = OPS::gt16(rem_step, OPS::set1_16(FRACTION_UNITS - 1));
        out.r_step = OPS::sub16_where(carry, rem_step, units);
        out.q_step = OPS::inc16_where(carry, OPS::add16(q_half, q_half));
    }

    // The group loop with its constants, set once for all the spans of a
    // call's batch of rows.
    // IN_TABLE: the source is held in registers.
    template <Blend B, bool IN_TABLE>
    struct Groups {
        struct NoTable {};
        using Table = std::conditional_t<IN_TABLE, typename TableOf<OPS>::Table, NoTable>;
        V carry_at, units, index_weights, key_high, last_texel;
        Blender blend;
        const Color* texels;
        std::uint32_t opacity;
        bool fits;
        [[no_unique_address]] Table table;

        Groups(const RotozoomPixels& src, std::uint32_t opacity_)
            : carry_at(OPS::set1_32(pair(FRACTION_UNITS - 1, FRACTION_UNITS - 1))),
              units(OPS::set1_32(pair(FRACTION_UNITS, FRACTION_UNITS))),
              index_weights(OPS::set1_32(pair(1, src.row_words))),
              key_high(OPS::set1_32(KEY_BITS << 8)),
              last_texel(OPS::set1_32(pair(src.width - 1, src.height - 1))),
              blend(blender<B>(opacity_)),
              texels(src.pixels),
              opacity(opacity_),
              fits(lanes_fit(src)) {
            if constexpr (IN_TABLE) table = TableOf<OPS>::load(src.pixels, static_cast<int>(texel_extent(src)));
        }

        // The texels at index: from the table where the source fits it.
        [[gnu::always_inline]] V fetch(const Color* from, V index) const {
            if constexpr (IN_TABLE)
                return OPS::look_up(table, index);
            else
                return gather<OPS>(from, index);
        }

        // The texel index of each lane: its quotients, clamped to the
        // source where CLAMPED.
        template <bool CLAMPED>
        [[gnu::always_inline]] V index_of(V q) const {
            if constexpr (CLAMPED) q = OPS::max16(OPS::min16(q, last_texel), OPS::zero());
            return OPS::madd16(q, index_weights);
        }

        // A linear run (CLAMPED: clamped units, which in_groups takes
        // whole), its lanes started. row_width: the pixels of the row that
        // exist; a last group shorter than LANES is drawn in full (its extra
        // lanes kept) when they all lie inside it, or when the stores can
        // leave them out. The run's fields are read where they are used, so
        // that none is held across the loop.
        template <bool CLAMPED = false>
        [[gnu::always_inline]] void draw(const LinearRun& run, std::int32_t row_width, const RotozoomPixels& src,
                                         const Lanes& lanes) const {
            const auto count = static_cast<std::uint32_t>(run.to - run.from);
            const std::uint32_t groups = count / LANES;
            const std::uint32_t rest = count % LANES;
            const bool tail_fits =
                OPS::MASKED_STORES || run.from + static_cast<std::int64_t>(groups + 1) * LANES <= row_width;
            const bool masked_tail = rest != 0 && tail_fits;
            if (!fits || (groups == 0 && !masked_tail)) return walk_rest(run, 0, src);
            V q = lanes.q;
            V rem = lanes.rem;
            const V q_step = lanes.q_step;
            const V r_step = lanes.r_step;
            // A local copy: the stores below could alias anything reached
            // through a reference, which would reload it every group.
            const Color* const from = texels;
            const M none = OPS::no_lanes();
            Color* out = run.row + run.from;
            for (Color* const end = out + groups * LANES; out != end; out += LANES) {
                const V s = fetch(from, index_of<CLAMPED>(q));
                // Wholly keyed groups are drawn too (their pixels written
                // back unchanged): along an outline a branch on them
                // mispredicts more often than the blend costs.
                draw_group<B, false>(out, s, KEYED ? keyed_lanes(s, key_high) : none, none, blend, opacity);
                rem = OPS::add16(rem, r_step);
                const auto carry = OPS::gt16(rem, carry_at);
                rem = OPS::sub16_where(carry, rem, units);
                q = OPS::inc16_where(carry, OPS::add16(q, q_step));
            }
            if (masked_tail) {
                // Lanes past the end read texel 0 and keep their pixel.
                const M in_use = OPS::lanes_below(static_cast<int>(rest));
                const V s = fetch(from, OPS::zero_unless(in_use, index_of<CLAMPED>(q)));
                M kept = OPS::mask_not(in_use);
                if (KEYED) kept = OPS::mask_or(kept, keyed_lanes(s, key_high));
                draw_group<B, OPS::MASKED_STORES>(out, s, kept, in_use, blend, opacity);
            } else if (rest != 0) {
                walk_rest(run, groups * LANES, src);
            }
        }

        // The pixels of a run from done on, by the plain linear walk. Out of
        // line: only a run at the target's right edge, or in a source too
        // large for the lanes, takes it.
        [[gnu::noinline]] void walk_rest(const LinearRun& run, std::uint32_t done, const RotozoomPixels& src) const {
            const LinearRun rest{run.row,
                                 run.from + static_cast<std::int32_t>(done),
                                 run.to,
                                 run.u + run.u_step * done,
                                 run.v + run.v_step * done,
                                 run.u_step,
                                 run.v_step};
            walk_span_linear<KEYED, COPY_TEXELS>(rest, src, opacity);
        }
    };

    // Whether the group loop draws a run of count pixels from column from
    // without the plain walk's help (its lanes fit, its tail fits the row).
    static bool in_groups(std::int32_t from, std::int32_t count, std::int32_t row_width) {
        const std::int64_t groups = count / LANES;
        return OPS::MASKED_STORES || count % LANES == 0 || from + (groups + 1) * LANES <= row_width;
    }

    // Clamped units' lanes: the biased quotients less 32768.
    static void start_clamped(const LinearRun& run, Lanes& out) {
        start(run, out);
        out.q = OPS::sub16(out.q, OPS::set1_16(0x8000));
    }

    // Calls f with the group loop for the call's opacity.
    // table: whether the source is held in registers (it fits them).
    template <class F>
    [[gnu::always_inline]] static void with_groups(const DrawnCall& call, bool table, F f) {
        if constexpr (TexelTable<OPS>)
            if (table) return with_groups_as<true>(call, f);
        with_groups_as<false>(call, f);
    }

    template <bool IN_TABLE, class F>
    [[gnu::always_inline]] static void with_groups_as(const DrawnCall& call, F f) {
        switch (blend_of(call.opacity)) {
        case Blend::onto_destination: return f(Groups<Blend::onto_destination, IN_TABLE>(call.src, call.opacity));
        case Blend::onto_source: return f(Groups<Blend::onto_source, IN_TABLE>(call.src, call.opacity));
        case Blend::words: return f(Groups<Blend::words, IN_TABLE>(call.src, call.opacity));
        }
    }

    // One linear run: trimmed (with a view), started and drawn.
    static void draw_run(LinearRun run, const DrawnCall& call) {
        if (KEYED && call.view != nullptr && worth_trimming(run.to - run.from, LANES) && !trim_run(*call.view, run))
            return;
        Lanes lanes{};
        if (lanes_fit(call.src)) start(run, lanes);
        with_groups(call, false, [&](const auto& groups) { groups.draw(run, call.row_width, call.src, lanes); });
    }

    // A batch's spans, set up and trimmed, in their order; every linear
    // span's lanes are started before the first is drawn. A span that is not
    // linear as a whole is drawn as clamped units where it has them and the
    // group loop takes it whole, else by its stretches. The source never
    // lies in the target here: such a call is drawn with the plain rows, as
    // a group reads its texels before it writes.
    [[gnu::noinline]] static void draw_spans(RowSpan* spans, int n, const DrawnCall& call) {
        Lanes lanes[ROW_BATCH];
        bool clamped[ROW_BATCH] = {};
        if (lanes_fit(call.src))
            for (int i = 0; i < n; ++i) {
                RowSpan& span = spans[i];
                if (span.linear) {
                    start(span.run, lanes[i]);
                } else if (in_groups(span.run.from, span.run.to - span.run.from, call.row_width) &&
                           clamp_span(span)) {
                    clamped[i] = true;
                    start_clamped(span.run, lanes[i]);
                }
            }
        with_groups(call, texel_extent(call.src) <= TableOf<OPS>::TEXELS, [&](const auto& groups) {
            for (int i = 0; i < n; ++i) {
                const RowSpan& span = spans[i];
                if (span.linear)
                    groups.draw(span.run, call.row_width, call.src, lanes[i]);
                else if (clamped[i])
                    groups.template draw<true>(span.run, call.row_width, call.src, lanes[i]);
                else
                    walk_stretches(span, call);
            }
        });
    }

    // Out of line: rare, and it would crowd the registers of the loop.
    [[gnu::noinline]] static void walk_stretches(const RowSpan& span, const DrawnCall& call) {
        walk_span_stretches<VectorSpans, KEYED, COPY_TEXELS>(span, call);
    }
};

template <VectorOps OPS, bool KEYED, bool COPY_TEXELS>
void draw_spans_in_batches(RowSpan* spans, int n, const DrawnCall& call) {
    for (int from = 0; from < n; from += ROW_BATCH)
        VectorSpans<OPS, KEYED, COPY_TEXELS>::draw_spans(spans + from, std::min(n - from, ROW_BATCH), call);
}

// RotozoomSpanDrawing for a path: the spans a batch of rows at a time.
template <VectorOps OPS>
void draw_set_up_spans(RowSpan* spans, int n, const RotozoomPixels& src, std::int32_t row_width,
                       std::uint32_t opacity, bool keyed) {
    const DrawnCall call{src, row_width, opacity, nullptr};
    const bool copy = opacity == 255;
    if (keyed) {
        if (copy) draw_spans_in_batches<OPS, true, true>(spans, n, call);
        else draw_spans_in_batches<OPS, true, false>(spans, n, call);
    } else {
        if (copy) draw_spans_in_batches<OPS, false, true>(spans, n, call);
        else draw_spans_in_batches<OPS, false, false>(spans, n, call);
    }
}

template <VectorOps OPS>
struct VectorSpansOf {
    template <bool KEYED, bool COPY_TEXELS>
    using Spans = VectorSpans<OPS, KEYED, COPY_TEXELS>;
};

// ROWS: how a batch of rows is set up (the plain set-up with the trim, or
// lanes where the CPU has them).
template <VectorOps OPS, RowSetUp ROWS = TrimmingRows<OPS::LANES>>
struct VectorPath {
    static void rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
        walk_rows<VectorSpansOf<OPS>::template Spans, ROWS>(dst, call, first, last);
    }
};

}  // namespace
}  // namespace vrell
