// Internal: the linear span walk in vector lanes, written once over a small
// set of operations (OPS) that the SSE4.1 and the AVX2 file each supply. It
// writes exactly what walk_span_linear writes:
// - Each lane holds one pixel's texel coordinates as 16-bit (quotient,
//   remainder) pairs of texel * 10000 + accumulator, u in the low half of a
//   32-bit lane and v in the high half. A step of LANES pixels adds a fixed
//   (quotient, remainder) and carries at most once, the same integer
//   recurrence as the plain walk; quotients of the lanes in use stay below
//   32768, so arithmetic modulo 2^16 gives them exactly.
// - The texel index is u + v * row_words, one 16-bit multiply-add.
// - Opacity 255 and a destination alpha of 0 are selects; onto alpha 255 the
//   blend is exact in 16-bit lanes: byte pairs times signed byte weights
//   where the opacity's weights fit a byte, else words (Cd * (256 - a) +
//   Cs * a <= 65280). A group with any other destination alpha takes the
//   plain blend for those pixels.
// The pixels after the last whole group take the plain walk.
#pragma once

#include <algorithm>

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
        low = std::min(view.run_low[level][from], view.run_low[level][second]);
        high = std::max(view.run_high[level][from], view.run_high[level][second]);
        return;
    }
    low = view.run_low[TOP][to - LONGEST + 1];
    high = view.run_high[TOP][to - LONGEST + 1];
    for (std::int32_t at = from; at <= to - LONGEST; at += LONGEST) {
        low = std::min(low, view.run_low[TOP][at]);
        high = std::max(high, view.run_high[TOP][at]);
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

// Narrows a linear run of pixels left to right - 1 (coordinates u, v at
// left) to its stretch that can meet an unkeyed texel. False when none can.
// Runs of a group or less are drawn whole: their one group costs less than
// finding their stretch.
inline bool worth_trimming(std::int32_t count, int lanes) { return count > lanes; }

inline bool trim_run(const UnkeyedView& view, std::int32_t& left, std::int32_t& right, std::uint32_t& u,
                     std::uint32_t& v, std::uint32_t u_step, std::uint32_t v_step) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!unkeyed_stretch(view, u, v, u_step, v_step, right - left, first, last)) return false;
    u += u_step * static_cast<std::uint32_t>(first);
    v += v_step * static_cast<std::uint32_t>(first);
    right = left + last + 1;
    left += first;
    return true;
}

template <class OPS, bool KEYED, bool COPY>
struct VectorLinear {
    using V = typename OPS::V;
    static constexpr int LANES = OPS::LANES;
    static constexpr bool STRETCHES = true;

    // Narrows a set-up row's linear span to its stretch that can meet an
    // unkeyed texel, before it is drawn; false when none can. Rows are
    // trimmed apart from their drawing, so that the trims of a batch's rows
    // overlap.
    static bool trim(RowSpan& span, const UnkeyedView* view) {
        if (!KEYED || view == nullptr || !span.linear || span.trimmed || !worth_trimming(span.to - span.from, LANES))
            return true;
        return trim_run(*view, span.from, span.to, span.u, span.v, span.u_step, span.v_step);
    }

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
        if (COPY) return Blend::words;  // nothing is blended: its constants go unused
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
        if constexpr (B == Blend::words) {
            const V zero = OPS::zero();
            const V low = OPS::srli16_8(OPS::add16(OPS::mullo16(OPS::unpacklo8(d, zero), k.first),
                                                    OPS::mullo16(OPS::unpacklo8(s, zero), k.second)));
            const V high = OPS::srli16_8(OPS::add16(OPS::mullo16(OPS::unpackhi8(d, zero), k.first),
                                                     OPS::mullo16(OPS::unpackhi8(s, zero), k.second)));
            return OPS::or_(OPS::packus16(low, high), OPS::slli32_24(OPS::ones()));
        }
        const V change = OPS::packus16(OPS::srli16_8(OPS::maddubs16(OPS::unpacklo8(s, d), k.first)),
                                       OPS::srli16_8(OPS::maddubs16(OPS::unpackhi8(s, d), k.first)));
        if constexpr (B == Blend::onto_destination) return OPS::add8(d, change);
        return OPS::or_(OPS::add8(s, change), OPS::slli32_24(OPS::ones()));
    }

    // The pixels of a group whose destination alpha is neither 0 nor 255
    // (bit 4 i of partial: lane i), by the plain blend. Out of line: rare,
    // and it would crowd the registers of the loop.
    [[gnu::noinline]] static void blend_partial(Color* out, V s, V d, int partial, std::uint32_t opacity) {
        alignas(32) Color texels[LANES];
        alignas(32) Color under[LANES];
        OPS::store(texels, s);
        OPS::store(under, d);
        for (int i = 0; i < LANES; ++i)
            if (partial & (1 << (4 * i))) out[i] = blend_pixel(texels[i], under[i], opacity);
    }

    // Writes one group of texels s at out; keyed lanes keep their pixel.
    template <Blend B>
    static void draw_group(Color* out, V s, V keyed, const Blender& blend, std::uint32_t opacity) {
        const V d = OPS::loadu(out);
        if (COPY) {
            OPS::storeu(out, OPS::blendv8(s, d, keyed));
            return;
        }
        // The alpha byte, sign-extended: 0 for alpha 0, all ones for 255.
        const V ad = OPS::srai32_24(d);
        const V opaque = OPS::cmpeq32(ad, OPS::ones());
        const V blended = blend_opaque<B>(d, s, blend);
        // Onto alpha 255 only (a frame buffer's pixels): the blend is all.
        if (OPS::movemask8(OPS::or_(opaque, keyed)) == OPS::ALL_BITS) {
            OPS::storeu(out, OPS::blendv8(blended, d, keyed));
            return;
        }
        // Alpha 0 takes the texel as it is; alphas 1 to 254 blend one by one.
        const V clear = OPS::cmpeq32(ad, OPS::zero());
        OPS::storeu(out, OPS::blendv8(OPS::blendv8(blended, s, clear), d, keyed));
        const int partial = ~OPS::movemask8(OPS::or_(OPS::or_(clear, opaque), keyed)) & OPS::ALL_BITS;
        if (partial != 0) blend_partial(out, s, d, partial, opacity);
    }

    // A run's lanes at its first pixel, and their step per group: worked
    // out for all of a batch's spans before any is drawn, so that no span's
    // first group waits on this chain after the previous span's last.
    struct Start {
        V q, rem;
        V q_step, r_step;
    };

    static void start(std::uint32_t u, std::uint32_t v, std::uint32_t u_step, std::uint32_t v_step, Start& out) {
        // Lane i starts at pixel i; the steps are signed (a falling
        // coordinate's step wrapped as unsigned). The starts of lanes in use
        // lie in 0 to 2^31 - 1; lanes past the end are masked off.
        OPS::lane_starts(u, u_step, v, v_step, out.q, out.rem);
        // A group's step from the lanes themselves: lane LANES / 2 less lane
        // 0 is half of it, as (quotient, remainder), remainder in 0 to 9999
        // once borrowed for; doubled, with one carry, it is the whole. The
        // step is taken only past a first group, where that lane is in use.
        const V units = OPS::set1_16(FRACTION_UNITS);
        V q_half = OPS::sub16(OPS::middle_lane(out.q), OPS::first_lane(out.q));
        V rem_half = OPS::sub16(OPS::middle_lane(out.rem), OPS::first_lane(out.rem));
        const V borrow = OPS::cmpgt16(OPS::zero(), rem_half);
        rem_half = OPS::add16(rem_half, OPS::and_(borrow, units));
        q_half = OPS::add16(q_half, borrow);
        const V rem_step = OPS::add16(rem_half, rem_half);
        const V carry = OPS::cmpgt16(rem_step, OPS::set1_16(FRACTION_UNITS - 1));
        out.r_step = OPS::sub16(rem_step, OPS::and_(carry, units));
        out.q_step = OPS::sub16(OPS::add16(q_half, q_half), carry);
    }

    static void start(const RowSpan& span, Start& out) { start(span.u, span.v, span.u_step, span.v_step, out); }

    // row_width: the pixels of the row that exist; a last group shorter than
    // LANES is drawn in full (its extra lanes keyed, so their pixels are
    // written back unchanged) when they all lie inside it.
    static void draw(Color* row, std::int32_t left, std::int32_t right, std::int32_t row_width,
                     const RotozoomPixels& src, std::uint32_t u, std::uint32_t v, std::uint32_t u_step,
                     std::uint32_t v_step, std::uint32_t opacity, const UnkeyedView* view) {
        if (KEYED && view != nullptr && worth_trimming(right - left, LANES) &&
            !trim_run(*view, left, right, u, v, u_step, v_step))
            return;
        Start lanes{};
        if (lanes_fit(src)) start(u, v, u_step, v_step, lanes);
        draw_started(row, left, right, row_width, src, u, v, u_step, v_step, opacity, lanes);
    }

    // The group loop with its constants, set once for all the spans of a
    // call's batch of rows.
    template <Blend B>
    struct Groups {
        V carry_at, units, index_weights, key;
        Blender blend;
        const Color* texels;
        std::uint32_t opacity;
        bool fits;

        Groups(const RotozoomPixels& src, std::uint32_t opacity_)
            : carry_at(OPS::set1_32(pair(FRACTION_UNITS - 1, FRACTION_UNITS - 1))),
              units(OPS::set1_32(pair(FRACTION_UNITS, FRACTION_UNITS))),
              index_weights(OPS::set1_32(pair(1, src.row_words))),
              key(OPS::set1_32(KEY_BITS << 8)),
              blend(blender<B>(opacity_)),
              texels(src.pixels),
              opacity(opacity_),
              fits(lanes_fit(src)) {}

        // A linear span, its lanes started. row_width: the pixels of the row
        // that exist; a last group shorter than LANES is drawn in full (its
        // extra lanes keyed, so their pixels are written back unchanged)
        // when they all lie inside it. The span's fields are read where they
        // are used, so that none is held across the loop.
        [[gnu::always_inline]] void draw(const RowSpan& span, std::int32_t row_width, const RotozoomPixels& src,
                                         const Start& lanes) const {
            const auto count = static_cast<std::uint32_t>(span.to - span.from);
            const std::uint32_t groups = count / LANES;
            const std::uint32_t rest = count % LANES;
            const bool masked_tail =
                rest != 0 && span.from + static_cast<std::int64_t>(groups + 1) * LANES <= row_width;
            if (!fits || (groups == 0 && !masked_tail)) return walk_rest(span, 0, src);
            V q = lanes.q;
            V rem = lanes.rem;
            const V q_step = lanes.q_step;
            const V r_step = lanes.r_step;
            // A local copy: the stores below could alias anything reached
            // through a reference, which would reload it every group.
            const Color* const from = texels;
            Color* out = span.row + span.from;
            for (Color* const end = out + groups * LANES; out != end; out += LANES) {
                const V s = OPS::gather(from, OPS::madd16(q, index_weights));
                // The key compares the low 24 bits: shift the alpha byte out.
                const V keyed = KEYED ? OPS::cmpeq32(OPS::slli32_8(s), key) : OPS::zero();
                // Wholly keyed groups are drawn too (their pixels written
                // back unchanged): along an outline a branch on them
                // mispredicts more often than the blend costs.
                draw_group<B>(out, s, keyed, blend, opacity);
                rem = OPS::add16(rem, r_step);
                const V carry = OPS::cmpgt16(rem, carry_at);
                rem = OPS::sub16(rem, OPS::and_(carry, units));
                q = OPS::sub16(OPS::add16(q, q_step), carry);
            }
            if (masked_tail) {
                // Lanes past the end read texel 0 and keep their pixel.
                const V in_use = OPS::lanes_below(static_cast<int>(rest));
                const V s = OPS::gather(from, OPS::and_(OPS::madd16(q, index_weights), in_use));
                V keyed = OPS::andnot(in_use, OPS::ones());
                if (KEYED) keyed = OPS::or_(keyed, OPS::cmpeq32(OPS::slli32_8(s), key));
                draw_group<B>(out, s, keyed, blend, opacity);
            } else if (rest != 0) {
                walk_rest(span, groups * LANES, src);
            }
        }

        // The pixels of a span from done on, by the plain linear walk. Out of
        // line: only a span at the target's right edge, or in a source too
        // large for the lanes, takes it.
        [[gnu::noinline]] void walk_rest(const RowSpan& span, std::uint32_t done, const RotozoomPixels& src) const {
            walk_span_linear<KEYED, COPY>(span.row, span.from + static_cast<std::int32_t>(done), span.to, src,
                                          span.u + span.u_step * done, span.v + span.v_step * done, span.u_step,
                                          span.v_step, opacity);
        }
    };

    // draw, for a run whose lanes are started already (when the source fits
    // them) and that needs no trim.
    static void draw_started(Color* row, std::int32_t left, std::int32_t right, std::int32_t row_width,
                             const RotozoomPixels& src, std::uint32_t u, std::uint32_t v, std::uint32_t u_step,
                             std::uint32_t v_step, std::uint32_t opacity, const Start& lanes) {
        const RowSpan run{row, left, right, true, false, u, v, u_step, v_step, {}};
        switch (blend_of(opacity)) {
        case Blend::onto_destination:
            return Groups<Blend::onto_destination>(src, opacity).draw(run, row_width, src, lanes);
        case Blend::onto_source:
            return Groups<Blend::onto_source>(src, opacity).draw(run, row_width, src, lanes);
        case Blend::words:
            return Groups<Blend::words>(src, opacity).draw(run, row_width, src, lanes);
        }
    }

    // A batch's spans, set up, trimmed and started, in their order; a span
    // that is not linear as a whole draws its linear stretches. The group
    // loop's constants are set once for all of them.
    static void draw_spans(const RowSpan* spans, const Start* starts, int n, std::int32_t row_width,
                           const RotozoomPixels& src, std::uint32_t opacity, const UnkeyedView* view) {
        switch (blend_of(opacity)) {
        case Blend::onto_destination:
            return draw_spans_as(Groups<Blend::onto_destination>(src, opacity), spans, starts, n, row_width, src, view);
        case Blend::onto_source:
            return draw_spans_as(Groups<Blend::onto_source>(src, opacity), spans, starts, n, row_width, src, view);
        case Blend::words:
            return draw_spans_as(Groups<Blend::words>(src, opacity), spans, starts, n, row_width, src, view);
        }
    }

    template <class GROUPS>
    [[gnu::always_inline]] static void draw_spans_as(const GROUPS& groups, const RowSpan* spans, const Start* starts,
                                                     int n, std::int32_t row_width, const RotozoomPixels& src,
                                                     const UnkeyedView* view) {
        for (int i = 0; i < n; ++i) {
            const RowSpan& span = spans[i];
            if (span.linear)
                groups.draw(span, row_width, src, starts[i]);
            else
                walk_stretches(span, row_width, src, groups.opacity, view);
        }
    }

    // Out of line: rare, and it would crowd the registers of the loop.
    [[gnu::noinline]] static void walk_stretches(const RowSpan& span, std::int32_t row_width, const RotozoomPixels& src,
                                                 std::uint32_t opacity, const UnkeyedView* view);
};

template <class OPS>
struct VectorLinearOf {
    template <bool KEYED, bool COPY>
    using Linear = VectorLinear<OPS, KEYED, COPY>;
};

template <class OPS, bool KEYED, bool COPY>
void VectorLinear<OPS, KEYED, COPY>::walk_stretches(const RowSpan& span, std::int32_t row_width,
                                                    const RotozoomPixels& src, std::uint32_t opacity,
                                                    const UnkeyedView* view) {
    walk_span_stretches<VectorLinearOf<OPS>::template Linear, KEYED, COPY>(span, row_width, src, opacity, view);
}

// ROWS: how a batch of rows is set up (PlainRows, or lanes where the CPU
// has them).
template <class OPS, class ROWS = PlainRows>
struct VectorPath {
    static void rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
        walk_rows<VectorLinearOf<OPS>::template Linear, ROWS>(dst, call, first, last);
    }
};

}  // namespace
}  // namespace vrell
