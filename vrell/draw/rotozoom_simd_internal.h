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
//   blend is exact in 16-bit lanes (Cd * (256 - a) + Cs * a <= 65280). A
//   group with any other destination alpha takes the plain blend for those
//   pixels.
// The pixels after the last whole group take the plain walk.
#pragma once

#include <algorithm>
#include <cstring>

#include <vrell/draw/rotozoom_walk_internal.h>

namespace vrell {
namespace {

// Whether a run fits the 16-bit lanes: every quotient and the row length
// below 32768.
inline bool lanes_fit(const RotozoomPixels& src) {
    return src.width <= 32767 && src.height <= 32767 && src.row_words <= 32767;
}

// floor(units / 10000) for units in 0 to 2^31 - 1, as the double product
// floor(units * 0.0001): the double nearest 0.0001 lies above it by far less
// than 1 / (10000 * 2^31), so a multiple of 10000 never falls short of its
// quotient and one below a multiple never reaches it.
inline constexpr double PER_UNIT = 0.0001;

// (quotient, remainder) of a signed number of units, the remainder in 0..9999.
inline void split_units(std::int64_t units, std::int64_t& quotient, std::int64_t& remainder) {
    quotient = units / FRACTION_UNITS;
    remainder = units % FRACTION_UNITS;
    if (remainder < 0) {
        remainder += FRACTION_UNITS;
        quotient -= 1;
    }
}

inline std::uint32_t pair(std::int64_t low, std::int64_t high) {
    return (static_cast<std::uint32_t>(low) & 0xFFFFu) | (static_cast<std::uint32_t>(high) << 16);
}

// The stretch of a linear run that can meet an unkeyed texel, from the
// source's bands: pixel i of the run has its u coordinate at u + i * u_step
// units (u_step signed), v likewise. Pixels outside [first, last] meet only
// keyed texels; false when every pixel does. The bands are those across the
// run's main direction (bands of rows for a run that moves more along u). In
// single-precision lanes a bound's pixel index, (bound - start) / step, is
// off by a relative error below 2^-22, so for runs shorter than 2^19 pixels
// every index near the run is off by less than 0.3, and widening by a pixel
// on each side keeps every pixel that can meet an unkeyed texel.
inline constexpr std::int32_t TRIM_LIMIT = 1 << 19;

// The bands' bounds in the order a run meets them: for a coordinate that
// falls, its high bound comes first.
struct BandBounds {
    const std::int32_t* u_enter;
    const std::int32_t* u_leave;
    const std::int32_t* v_enter;
    const std::int32_t* v_leave;
    const std::int32_t* live;
};

// The bands' lanes of one run, in vectors of W floats (GCC's vector
// extensions, so each instruction set's file gets its own code): for each
// band, the pixel indices where each coordinate enters and leaves the band's
// box, and from them the band's stretch, clamped to pixels -1 to count; the
// run's stretch is the hull of the bands' that it meets. False when it meets
// none.
inline bool unkeyed_stretch_lanes(const BandBounds& b, std::int32_t u0, std::int32_t v0, float inv_u, float inv_v,
                                  std::int32_t count, float& lowest, float& highest) {
    using F = float __attribute__((vector_size(32)));
    using I = std::int32_t __attribute__((vector_size(32)));
    constexpr int W = 8;
    const auto end = static_cast<float>(count);
    F low = F{} + 0x1p100f;
    F high = F{} - 0x1p100f;
    // Vectors pass by reference only: by value their ABI would depend on the
    // instruction set.
    const auto index = [](const std::int32_t* bound, int at, std::int32_t start, float inv, F& out) {
        I v;
        std::memcpy(&v, bound + at, sizeof v);
        out = __builtin_convertvector(v - start, F) * inv;
    };
    for (int at = 0; at < UNKEYED_BANDS; at += W) {
        F u_from, u_to, v_from, v_to;
        index(b.u_enter, at, u0, inv_u, u_from);
        index(b.u_leave, at, u0, inv_u, u_to);
        index(b.v_enter, at, v0, inv_v, v_from);
        index(b.v_leave, at, v0, inv_v, v_to);
        F from = u_from > v_from ? u_from : v_from;
        F to = u_to < v_to ? u_to : v_to;
        from = from > -1.0f ? from : -1.0f;
        to = to < end ? to : end;
        I live;
        std::memcpy(&live, b.live + at, sizeof live);
        const I meets = live & (from <= to + 1.0f);
        low = meets ? (from < low ? from : low) : low;
        high = meets ? (to > high ? to : high) : high;
    }
    lowest = low[0];
    highest = high[0];
    for (int i = 1; i < W; ++i) {
        lowest = low[i] < lowest ? low[i] : lowest;
        highest = high[i] > highest ? high[i] : highest;
    }
    return lowest <= highest + 1.0f;
}

inline bool unkeyed_stretch(const UnkeyedBands& bands, std::uint32_t u, std::uint32_t v, std::uint32_t u_step,
                     std::uint32_t v_step, std::int32_t count, std::int32_t& first, std::int32_t& last) {
    constexpr float STILL = 0x1p40f;  // a coordinate that does not move: its bounds lie far off either way
    const auto du = static_cast<std::int32_t>(u_step);
    const auto dv = static_cast<std::int32_t>(v_step);
    const std::int64_t along_u = du < 0 ? -static_cast<std::int64_t>(du) : du;
    const std::int64_t along_v = dv < 0 ? -static_cast<std::int64_t>(dv) : dv;
    const UnkeyedBandSet& set = along_u >= along_v ? bands.rows : bands.columns;
    const BandBounds order{du < 0 ? set.u_high : set.u_low, du < 0 ? set.u_low : set.u_high,
                           dv < 0 ? set.v_high : set.v_low, dv < 0 ? set.v_low : set.v_high, set.live};
    const float inv_u = du == 0 ? STILL : 1.0f / static_cast<float>(du);
    const float inv_v = dv == 0 ? STILL : 1.0f / static_cast<float>(dv);
    float lowest = 0.0f;
    float highest = 0.0f;
    const bool any = unkeyed_stretch_lanes(order, static_cast<std::int32_t>(u), static_cast<std::int32_t>(v),
                                                inv_u, inv_v, count, lowest, highest);
    // Without branches: the answer's parts are ready long after the row's
    // other work, which need not wait on a guess about them.
    const auto end = static_cast<float>(count);
    lowest = std::clamp(lowest, -2.0f, end + 1.0f);
    highest = std::clamp(highest, -2.0f, end + 1.0f);
    first = std::max(0, static_cast<std::int32_t>(std::floor(lowest)) - 1);
    last = std::min(count - 1, static_cast<std::int32_t>(std::floor(highest)) + 1);
    return any & (first <= last);
}

// Narrows a linear run of pixels left to right - 1 (coordinates u, v at
// left) to its stretch that can meet an unkeyed texel. False when none can.
// Runs of a group or less are drawn whole: their one group costs less than
// finding their stretch.
inline bool worth_trimming(std::int32_t count, int lanes) { return count > lanes && count < TRIM_LIMIT; }

inline bool trim_run(const UnkeyedBands& bands, std::int32_t& left, std::int32_t& right, std::uint32_t& u,
                     std::uint32_t& v, std::uint32_t u_step, std::uint32_t v_step) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!unkeyed_stretch(bands, u, v, u_step, v_step, right - left, first, last)) return false;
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
    static bool trim(RowSpan& span, const UnkeyedBands* bands) {
        if (!KEYED || bands == nullptr || !span.linear || !worth_trimming(span.to - span.from, LANES)) return true;
        return trim_run(*bands, span.from, span.to, span.u, span.v, span.u_step, span.v_step);
    }

    // d * (256 - a) + s * a, shifted right by 8, on each byte, alpha 255.
    static V blend_opaque(V d, V s, V keep, V alpha) {
        const V zero = OPS::zero();
        const V low = OPS::srli16_8(OPS::add16(OPS::mullo16(OPS::unpacklo8(d, zero), keep),
                                                OPS::mullo16(OPS::unpacklo8(s, zero), alpha)));
        const V high = OPS::srli16_8(OPS::add16(OPS::mullo16(OPS::unpackhi8(d, zero), keep),
                                                 OPS::mullo16(OPS::unpackhi8(s, zero), alpha)));
        return OPS::or_(OPS::packus16(low, high), OPS::slli32_24(OPS::ones()));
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
    static void draw_group(Color* out, V s, V keyed, V keep, V alpha, std::uint32_t opacity) {
        const V d = OPS::loadu(out);
        if (COPY) {
            OPS::storeu(out, OPS::blendv8(s, d, keyed));
            return;
        }
        // The alpha byte, sign-extended: 0 for alpha 0, all ones for 255.
        const V ad = OPS::srai32_24(d);
        const V clear = OPS::cmpeq32(ad, OPS::zero());
        const V opaque = OPS::cmpeq32(ad, OPS::ones());
        V result = OPS::blendv8(blend_opaque(d, s, keep, alpha), s, clear);
        result = OPS::blendv8(result, d, keyed);
        OPS::storeu(out, result);
        const int partial = ~OPS::movemask8(OPS::or_(OPS::or_(clear, opaque), keyed)) & OPS::ALL_BITS;
        if (partial != 0) blend_partial(out, s, d, partial, opacity);
    }

    // row_width: the pixels of the row that exist; a last group shorter than
    // LANES is drawn in full (its extra lanes keyed, so their pixels are
    // written back unchanged) when they all lie inside it.
    static void draw(Color* row, std::int32_t left, std::int32_t right, std::int32_t row_width,
                     const RotozoomPixels& src, std::uint32_t u, std::uint32_t v, std::uint32_t u_step,
                     std::uint32_t v_step, std::uint32_t opacity, const UnkeyedBands* bands) {
        if (KEYED && bands != nullptr && worth_trimming(right - left, LANES) &&
            !trim_run(*bands, left, right, u, v, u_step, v_step))
            return;
        const std::int32_t count = right - left;
        const std::int32_t groups = count / LANES;
        const bool masked_tail = count % LANES != 0 && left + (groups + 1) * LANES <= row_width;
        if ((groups > 0 || masked_tail) && lanes_fit(src)) {
            // Lane i starts at pixel i; the steps are signed (a falling
            // coordinate's step wrapped as unsigned). The starts of lanes in
            // use lie in 0 to 2^31 - 1; lanes past the end are masked off.
            const std::int64_t du = static_cast<std::int32_t>(u_step);
            const std::int64_t dv = static_cast<std::int32_t>(v_step);
            V q, rem;
            OPS::lane_starts(u, u_step, v, v_step, q, rem);
            std::int64_t qsu, rsu, qsv, rsv;
            split_units(du * LANES, qsu, rsu);
            split_units(dv * LANES, qsv, rsv);
            const V q_step = OPS::set1_32(pair(qsu, qsv));
            const V r_step = OPS::set1_32(pair(rsu, rsv));
            const V carry_at = OPS::set1_32(pair(FRACTION_UNITS - 1, FRACTION_UNITS - 1));
            const V units = OPS::set1_32(pair(FRACTION_UNITS, FRACTION_UNITS));
            const V index_weights = OPS::set1_32(pair(1, src.row_words));
            const V key = OPS::set1_32(KEY_BITS << 8);
            const V keep = OPS::set1_16(static_cast<std::uint16_t>(256 - opacity));
            const V alpha = OPS::set1_16(static_cast<std::uint16_t>(opacity));
            // Local copies: the stores below could alias anything reached
            // through a reference, which would reload them every group.
            const Color* const texels = src.pixels;
            Color* out = row + left;
            for (std::int32_t g = 0; g < groups; ++g, out += LANES) {
                const V s = OPS::gather(texels, OPS::madd16(q, index_weights));
                // The key compares the low 24 bits: shift the alpha byte out.
                const V keyed = KEYED ? OPS::cmpeq32(OPS::slli32_8(s), key) : OPS::zero();
                // Wholly keyed groups are drawn too (their pixels written back
                // unchanged): along an outline a branch on them mispredicts
                // more often than the blend costs.
                draw_group(out, s, keyed, keep, alpha, opacity);
                rem = OPS::add16(rem, r_step);
                const V carry = OPS::cmpgt16(rem, carry_at);
                rem = OPS::sub16(rem, OPS::and_(carry, units));
                q = OPS::sub16(OPS::add16(q, q_step), carry);
            }
            if (!masked_tail) {
                left += groups * LANES;
            } else {
                // Lanes past the end read texel 0 and keep their pixel.
                const V in_use = OPS::lanes_below(count - groups * LANES);
                const V s = OPS::gather(texels, OPS::and_(OPS::madd16(q, index_weights), in_use));
                V keyed = OPS::andnot(in_use, OPS::ones());
                if (KEYED) keyed = OPS::or_(keyed, OPS::cmpeq32(OPS::slli32_8(s), key));
                draw_group(out, s, keyed, keep, alpha, opacity);
                return;
            }
            const std::uint32_t done = static_cast<std::uint32_t>(groups) * LANES;
            u += u_step * done;
            v += v_step * done;
        }
        walk_span_linear<KEYED, COPY>(row, left, right, src, u, v, u_step, v_step, opacity);
    }
};

// ROWS: how a batch of rows is set up (PlainRows, or lanes where the CPU
// has them).
template <class OPS, class ROWS = PlainRows>
struct VectorPath {
    template <bool KEYED, bool COPY>
    using Linear = VectorLinear<OPS, KEYED, COPY>;

    static void rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
        walk_rows<Linear, ROWS>(dst, call, first, last);
    }
};

}  // namespace
}  // namespace vrell
