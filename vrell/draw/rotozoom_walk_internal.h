// Internal: the walk over a set-up call's rows, the span set-up and the two
// plain span walks, which are the readable definition of every pixel the
// blitter writes. Each rows procedure (plain, SSE4.1, AVX2, AVX-512)
// includes this file into its own translation unit, built with its own
// instruction set, so that everything here sits in an unnamed namespace: no
// inline function compiled for one instruction set may stand in for
// another's at link time. Every file that includes it is built without
// floating-point contraction.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include <vrell/draw/rotozoom_internal.h>

namespace vrell {
namespace {

inline constexpr std::int32_t FRACTION_UNITS = 10000;
inline constexpr double EDGE_OFFSET = 0.5;
inline constexpr Color KEY_BITS = MASK_COLOR & 0x00FFFFFFu;
inline constexpr double TWO_POW_52 = 4503599627370496.0;

// floor and round-half-to-even for the values a row meets; the library calls
// they stand for would cost more than the rest of a short row. With SSE4.1
// each is one instruction (the default rounding mode is to nearest, even).
inline double row_floor(double value) {
#if defined(__SSE4_1__)
    const __m128d v = _mm_set_sd(value);
    return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
#else
    if (!(std::fabs(value) < TWO_POW_52)) return std::floor(value);
    const double whole = static_cast<double>(static_cast<std::int64_t>(value));
    return whole > value ? whole - 1.0 : whole;
#endif
}

inline double row_round(double value) {
#if defined(__SSE4_1__)
    const __m128d v = _mm_set_sd(value);
    return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
#else
    // Beyond 2^52 every double is whole already (and NaN, infinities pass);
    // below, adding and taking off 2^52 leaves the nearest, ties to even.
    if (!(std::fabs(value) < TWO_POW_52)) return value;
    const double magnitude = (std::fabs(value) + TWO_POW_52) - TWO_POW_52;
    return std::copysign(magnitude, value);
#endif
}

// Whole numbers of bounded size, from doubles that may be anything; the
// bound is far beyond any coordinate a drawn span can reach.
inline std::int64_t to_int(double value) {
    if (!(value > -TWO_POW_52)) return value < 0.0 ? -static_cast<std::int64_t>(TWO_POW_52) : 0;
    if (value > TWO_POW_52) return static_cast<std::int64_t>(TWO_POW_52);
    return static_cast<std::int64_t>(value);
}

// Splits a texel step per pixel into its floor and its fraction, rounded.
inline void split_step(float step, std::int64_t& whole, std::int32_t& fraction) {
    const double floor_step = row_floor(static_cast<double>(step));
    whole = to_int(floor_step);
    fraction = static_cast<std::int32_t>(row_round((static_cast<double>(step) - floor_step) * FRACTION_UNITS));
}

// Whether a texel is left out when the call is keyed: its low 24 bits are
// the mask colour's, whatever its alpha.
inline bool keyed_texel(Color s) { return (s & 0x00FFFFFFu) == KEY_BITS; }

inline Color blend_pixel(Color s, Color d, std::uint32_t a) {
    const std::uint32_t ad = d >> 24;
    if (ad == 0) return s;
    const std::uint32_t keep = 256 - a;
    if (ad == 255) {
        // Red and blue share one product, green takes another; the alpha
        // lane's overflow past bit 31 is discarded.
        const std::uint32_t rb = ((d & 0x00FF00FFu) * keep + (s & 0x00FF00FFu) * a) & 0xFF00FF00u;
        const std::uint32_t g = ((d & 0xFF00FF00u) * keep + (s & 0xFF00FF00u) * a) & 0x00FF0000u;
        return ((rb | g) >> 8) | 0xFF000000u;
    }
    const std::uint32_t t = ad * keep;
    const std::uint32_t total = t + 256 * a;
    const std::uint32_t sa = 256 * a;
    const std::uint32_t r = (t * color_red(d) + sa * color_red(s)) / total;
    const std::uint32_t g = (t * color_green(d) + sa * color_green(s)) / total;
    const std::uint32_t b = (t * color_blue(d) + sa * color_blue(s)) / total;
    return color_argb(total >> 8, r, g, b);
}

inline std::int64_t clamp_to(std::int64_t value, std::int64_t last) {
    return value < 0 ? 0 : (value > last ? last : value);
}

// One step of a texel coordinate along a row: the integer step, the
// fraction into the accumulator with its carry, then a coordinate below 0
// raised to 0.
inline void step_texel(std::int64_t& texel, std::int32_t& acc, std::int64_t whole, std::int32_t fraction) {
    texel += whole;
    acc += fraction;
    if (acc >= FRACTION_UNITS) {
        ++texel;
        acc -= FRACTION_UNITS;
    }
    if (texel < 0) texel = 0;
}

// Columns left to right - 1 of one row, step by step as the method states
// it. The clamp keeps every read inside the source; it changes nothing where
// the walk stays inside anyway.
template <bool KEYED, bool COPY_TEXELS>
void walk_span(Color* row, std::int32_t left, std::int32_t right, const RotozoomPixels& src, const SpanWalk& walk,
               std::uint32_t opacity) {
    std::int64_t u = walk.u;
    std::int64_t v = walk.v;
    std::int32_t u_acc = 0;
    std::int32_t v_acc = 0;
    for (std::int32_t c = left; c < right; ++c) {
        const std::int64_t tu = clamp_to(u, src.width - 1);
        const std::int64_t tv = clamp_to(v, src.height - 1);
        const Color s = src.pixels[tv * src.row_words + tu];
        if (!KEYED || !keyed_texel(s)) row[c] = COPY_TEXELS ? s : blend_pixel(s, row[c], opacity);
        step_texel(u, u_acc, walk.u_step, walk.u_fraction);
        step_texel(v, v_acc, walk.v_step, walk.v_fraction);
    }
}

// The same walk with each coordinate held as one number, texel * 10000 +
// accumulator, which a step just adds to. It is only used where it is exact:
// when no coordinate reaches below 0 along the run (so nothing is raised to
// 0) and none passes the source's last texel (so nothing is clamped). The
// coordinates then run linearly, and both ends of the run bound them.
template <bool KEYED, bool COPY_TEXELS>
void walk_span_linear(const LinearRun& run, const RotozoomPixels& src, std::uint32_t opacity) {
    const Color* texels = src.pixels;
    const std::size_t row_words = static_cast<std::size_t>(src.row_words);
    Color* const row = run.row;
    std::uint32_t u = run.u;
    std::uint32_t v = run.v;
    for (std::int32_t c = run.from; c < run.to; ++c) {
        const Color s = texels[(v / FRACTION_UNITS) * row_words + u / FRACTION_UNITS];
        if (COPY_TEXELS) {
            // A keyed texel writes the pixel back unchanged: a select costs
            // less than a branch that mispredicts along every outline.
            const Color d = row[c];
            row[c] = KEYED && keyed_texel(s) ? d : s;
        } else if (!KEYED || !keyed_texel(s)) {
            row[c] = blend_pixel(s, row[c], opacity);
        }
        u += run.u_step;  // wraps for a falling coordinate: unsigned, so defined
        v += run.v_step;
    }
}

// Whether a run fits the 16-bit lanes: every quotient and the row length
// below 32768.
inline bool lanes_fit(const RotozoomPixels& src) {
    return src.width <= 32767 && src.height <= 32767 && src.row_words <= 32767;
}

// What the rows of one call share once they are set up: the source, the
// pixels of a target row that exist, the opacity, and the view of the
// source's unkeyed shape (or nullptr).
struct DrawnCall {
    RotozoomPixels src;
    std::int32_t row_width;
    std::uint32_t opacity;
    const UnkeyedView* view;
};

// A coordinate's run along a row as texel * 10000 + accumulator: its start
// and its change per pixel, when both ends of the run lie in 0 to
// size * 10000 - 1. False when the run leaves that range or the step is too
// large to hold.
inline bool linear_run(std::int64_t start, std::int64_t whole, std::int32_t fraction, std::int32_t count,
                       std::int32_t size, std::uint32_t& first, std::uint32_t& step) {
    constexpr std::int64_t MAX_UNITS = 0x7FFFFFFF;
    const std::int64_t limit = static_cast<std::int64_t>(size) * FRACTION_UNITS;
    if (limit > MAX_UNITS || whole < -size || whole > size) return false;
    const std::int64_t begin = start * FRACTION_UNITS;
    const std::int64_t change = whole * FRACTION_UNITS + fraction;
    const std::int64_t last = begin + change * (count - 1);
    if ((begin < last ? begin : last) < 0 || (begin < last ? last : begin) >= limit) return false;
    first = static_cast<std::uint32_t>(begin);
    step = static_cast<std::uint32_t>(change);
    return true;
}

// The span is drawn a few rows later: ask for its pixels now.
inline void prefetch_span(const LinearRun& run) {
    for (const Color* p = run.row + run.from; p < run.row + run.to; p += 16) __builtin_prefetch(p, 1);
    __builtin_prefetch(run.row + run.to - 1, 1);
}

// Sets up row r between its left edge (side 0) and its right edge. False
// when the row has no span.
inline bool set_up_row(const RotozoomPixels& dst, std::int32_t r, const EdgePoint& l, const EdgePoint& rt,
                       const RotozoomPixels& src, RowSpan& span) {
    const double left = row_round(static_cast<double>(l.x) + EDGE_OFFSET);
    if (!(left < dst.width)) return false;
    const double right = row_round(static_cast<double>(rt.x) - EDGE_OFFSET);
    if (!(right >= 0.0) || right == left) return false;
    // The span's texel steps are taken over its whole length, before clipping.
    const float n = static_cast<float>(right - left);
    const float du = (rt.u - l.u) / n;
    const float dv = (rt.v - l.v) / n;
    const double first = left > 0.0 ? left : 0.0;
    const double end = right < dst.width ? right : static_cast<double>(dst.width);
    if (!(first < end)) return false;
    SpanWalk& walk = span.walk;
    if (left < 0.0) {
        walk.u = to_int(row_floor(-left * du + l.u));
        walk.v = to_int(row_floor(-left * dv + l.v));
    } else {
        walk.u = to_int(row_floor(static_cast<double>(l.u)));
        walk.v = to_int(row_floor(static_cast<double>(l.v)));
    }
    split_step(du, walk.u_step, walk.u_fraction);
    split_step(dv, walk.v_step, walk.v_fraction);
    LinearRun& run = span.run;
    run.row = dst.pixels + static_cast<std::ptrdiff_t>(r) * dst.row_words;
    run.from = static_cast<std::int32_t>(first);
    run.to = static_cast<std::int32_t>(end);
    span.trimmed = false;
    prefetch_span(run);
    const std::int32_t count = run.to - run.from;
    span.linear = linear_run(walk.u, walk.u_step, walk.u_fraction, count, src.width, run.u, run.u_step) &&
                  linear_run(walk.v, walk.v_step, walk.v_fraction, count, src.height, run.v, run.v_step);
    return true;
}

// Row i of a batch's edges, set up.
inline bool set_up_row(const RotozoomPixels& dst, const RowEdges& e, int i, const RotozoomPixels& src,
                       RowSpan& span) {
    return set_up_row(dst, e.row[i], {e.xl[i], e.ul[i], e.vl[i]}, {e.xr[i], e.ur[i], e.vr[i]}, src, span);
}

// How many pixels from the first a coordinate's run (units begin, change
// per pixel) stays in 0 to limit - 1, at most count.
inline std::int64_t pixels_in_range(std::int64_t begin, std::int64_t change, std::int64_t limit, std::int64_t count) {
    if (begin < 0 || begin >= limit) return 0;
    const std::int64_t room = change > 0 ? (limit - 1 - begin) / change + 1 : change < 0 ? begin / -change + 1 : count;
    return room < count ? room : count;
}

// A coordinate's state after some pixels of linear walk: units split into
// texel and accumulator, then raised to 0 as the step-by-step walk does.
inline void settle(std::int64_t units, std::int64_t& texel, std::int32_t& acc) {
    std::int64_t q = units / FRACTION_UNITS;
    std::int64_t r = units % FRACTION_UNITS;
    if (r < 0) {
        r += FRACTION_UNITS;
        q -= 1;
    }
    texel = q < 0 ? 0 : q;
    acc = static_cast<std::int32_t>(r);
}

// How a path draws the spans of a call's rows (KEYED: whether the key
// applies; COPY_TEXELS: whether the opacity is 255, which copies texels
// whole): draw_spans takes a batch of rows' spans, set up (and trimmed where
// the row set-up trims); draw_run one linear run, which a span that is not
// linear as a whole hands it.
template <class P>
concept SpanDrawing = requires(RowSpan* spans, int n, const LinearRun& run, const DrawnCall& call) {
    P::draw_spans(spans, n, call);
    P::draw_run(run, call);
};

// How a path sets up a batch's rows: the RotozoomRowSetUp of its rows.
template <class R>
concept RowSetUp = requires(const RotozoomPixels& dst, const RowEdges& e, int count, const RotozoomPixels& src,
                            const UnkeyedView* view, RowSpan* spans) {
    { R::set_up(dst, e, count, src, view, spans) } -> std::same_as<int>;
};

// What a coordinate reads over the next pixels of the step-by-step walk, as
// a linear stretch may stand for it: units (texel * 10000 + accumulator)
// and their change per pixel, for count pixels (0: take a step).
// - Inside the source nothing is raised or clamped until it leaves, so the
//   units run linearly.
// - A falling coordinate at texel 0 or below is raised to 0 on every step
//   (a step adds at most 0 to its texel), and one rising or standing at the
//   last texel or past it never falls: each reads one texel for the rest of
//   the row, which a change of 0 holds.
// - A falling one past the last texel reads the last texel until it enters.
struct CoordinatePiece {
    std::int64_t units;
    std::int64_t change;
    std::int64_t count;
};

inline CoordinatePiece coordinate_piece(std::int64_t texel, std::int32_t acc, std::int64_t change,
                                        std::int32_t size, std::int64_t count) {
    const std::int64_t units = texel * FRACTION_UNITS + acc;
    const std::int64_t limit = static_cast<std::int64_t>(size) * FRACTION_UNITS;
    const std::int64_t last = limit - FRACTION_UNITS;
    if (change < 0 && texel <= 0) return {0, 0, count};
    if (change >= 0 && texel >= size - 1) return {last, 0, count};
    if (units >= 0 && units < limit) return {units, change, pixels_in_range(units, change, limit, count)};
    if (units >= limit) return {last, 0, std::min((units - limit) / -change + 1, count)};  // falling, past the end
    return {0, 0, 0};  // below 0, rising: one step raises it
}

// A coordinate's state after run more pixels of the walk, none of which
// raised it (it stayed at 0 or above) unless it is held at 0.
inline void advance(std::int64_t& texel, std::int32_t& acc, std::int64_t change, std::int64_t run) {
    if (change < 0 && texel <= 0) {
        texel = 0;  // held there; its accumulator is never read again
        return;
    }
    settle(texel * FRACTION_UNITS + acc + change * run, texel, acc);
}

// The step-by-step walk of a span that is not linear as a whole, with its
// stretches handed to LINEAR wherever both coordinates read as linear
// stretches do (coordinate_piece). Pixels outside such stretches take
// walk_span's steps.
template <class LINEAR, bool KEYED, bool COPY_TEXELS>
void walk_span_stretches(const RowSpan& span, const DrawnCall& call) {
    constexpr std::int64_t MAX_UNITS = 0x7FFFFFFF;
    constexpr std::int64_t MIN_STRETCH = 8;
    const RotozoomPixels& src = call.src;
    const SpanWalk& w = span.walk;
    const LinearRun& whole = span.run;
    const std::int64_t u_limit = static_cast<std::int64_t>(src.width) * FRACTION_UNITS;
    const std::int64_t v_limit = static_cast<std::int64_t>(src.height) * FRACTION_UNITS;
    if (u_limit > MAX_UNITS || v_limit > MAX_UNITS || w.u_step < -src.width || w.u_step > src.width ||
        w.v_step < -src.height || w.v_step > src.height) {
        walk_span<KEYED, COPY_TEXELS>(whole.row, whole.from, whole.to, src, w, call.opacity);
        return;
    }
    const std::int64_t u_change = w.u_step * FRACTION_UNITS + w.u_fraction;
    const std::int64_t v_change = w.v_step * FRACTION_UNITS + w.v_fraction;
    SpanWalk state = w;
    std::int32_t u_acc = 0;
    std::int32_t v_acc = 0;
    std::int32_t c = whole.from;
    while (c < whole.to) {
        const std::int64_t left_over = whole.to - c;
        const CoordinatePiece u = coordinate_piece(state.u, u_acc, u_change, src.width, left_over);
        const CoordinatePiece v =
            u.count < MIN_STRETCH ? CoordinatePiece{} : coordinate_piece(state.v, v_acc, v_change, src.height, u.count);
        const std::int64_t run = std::min(u.count, v.count);
        if (run >= MIN_STRETCH) {
            const auto end = static_cast<std::int32_t>(c + run);
            const LinearRun stretch{whole.row,
                                    c,
                                    end,
                                    static_cast<std::uint32_t>(u.units),
                                    static_cast<std::uint32_t>(v.units),
                                    static_cast<std::uint32_t>(u.change),
                                    static_cast<std::uint32_t>(v.change)};
            LINEAR::draw_run(stretch, call);
            advance(state.u, u_acc, u_change, run);
            advance(state.v, v_acc, v_change, run);
            c = end;
            continue;
        }
        // One pixel step by step (walk_span over a single column), then look
        // for a stretch again.
        SpanWalk one = state;
        one.u_step = 0;
        one.v_step = 0;
        one.u_fraction = 0;
        one.v_fraction = 0;
        walk_span<KEYED, COPY_TEXELS>(whole.row, c, c + 1, src, one, call.opacity);
        step_texel(state.u, u_acc, w.u_step, w.u_fraction);
        step_texel(state.v, v_acc, w.v_step, w.v_fraction);
        ++c;
    }
}

// The plain spans, for the rows procedure without vectors: every pixel
// walked, keyed or not; linear where the span is, else step by step, as the
// method reads.
template <bool KEYED, bool COPY_TEXELS>
struct PlainSpans {
    static void draw_run(const LinearRun& run, const DrawnCall& call) {
        walk_span_linear<KEYED, COPY_TEXELS>(run, call.src, call.opacity);
    }
    static void draw_spans(RowSpan* spans, int n, const DrawnCall& call) {
        for (int i = 0; i < n; ++i) {
            const RowSpan& span = spans[i];
            const LinearRun& run = span.run;
            if (span.linear)
                draw_run(run, call);
            else
                walk_span<KEYED, COPY_TEXELS>(run.row, run.from, run.to, call.src, span.walk, call.opacity);
        }
    }
};

// The plain set-up of a batch's rows, one after another; it trims nothing
// (the plain spans walk every pixel).
struct PlainRows {
    static int set_up(const RotozoomPixels& dst, const RowEdges& e, int count, const RotozoomPixels& src,
                      const UnkeyedView*, RowSpan* spans) {
        int n = 0;
        for (int i = 0; i < count; ++i) n += set_up_row(dst, e, i, src, spans[n]);
        return n;
    }
};

// Starts the next edge of one side when the walk reaches the corner where the
// current one ends. Horizontal edges are skipped.
inline void start_edge(EdgeState& side, const Corner (&corners)[4], std::int32_t direction) {
    std::int32_t next = (side.end + direction) & 3;
    for (int skipped = 0; skipped < 4 && corners[next].y == corners[side.end].y; ++skipped) {
        side.end = next;
        next = (next + direction) & 3;
    }
    const Corner& from = corners[side.end];
    const Corner& to = corners[next];
    side.x = from.x;
    side.u = from.u;
    side.v = from.v;
    const float dy = to.y - from.y;
    if (dy != 0.0f) {
        side.dx = (to.x - side.x) / dy;
        side.du = (to.u - side.u) / dy;
        side.dv = (to.v - side.v) / dy;
    }
    side.end = next;
}

// A batch's rows are padded to a multiple of this many with zeros.
inline constexpr int ROW_BATCH_PADDING = 8;

// The rows a batch of edges has gathered, set up and drawn.
template <class SPANS, RowSetUp ROWS>
struct RowBatch {
    // Not cleared as a whole: a flush pads its last lanes itself.
    RowEdges edges;
    RowSpan spans[ROW_BATCH];
    int gathered = 0;

    void add(std::int32_t r, const EdgeState (&sides)[2]) {
        edges.xl[gathered] = sides[0].x;
        edges.ul[gathered] = sides[0].u;
        edges.vl[gathered] = sides[0].v;
        edges.xr[gathered] = sides[1].x;
        edges.ur[gathered] = sides[1].u;
        edges.vr[gathered] = sides[1].v;
        edges.row[gathered] = r;
        ++gathered;
    }

    void flush(const RotozoomPixels& dst, const DrawnCall& call) {
        // Rows are set up up to eight lanes at a time: the lanes past the
        // last row hold zeros (and are ignored).
        for (int i = gathered; i % ROW_BATCH_PADDING != 0; ++i) {
            edges.xl[i] = edges.ul[i] = edges.vl[i] = 0.0f;
            edges.xr[i] = edges.ur[i] = edges.vr[i] = 0.0f;
            edges.row[i] = 0;
        }
        const int n = ROWS::set_up(dst, edges, gathered, call.src, call.view, spans);
        SPANS::draw_spans(spans, n, call);
        gathered = 0;
    }
};
static_assert(ROW_BATCH % ROW_BATCH_PADDING == 0, "a batch's rows are padded within it");

// The outline walk from the top corner's row down, drawing rows first to
// last - 1. Rows above first are walked (the edges step in single precision
// from the top) but not drawn. The spans of a batch of rows are set up
// before any of them is drawn.
template <template <bool, bool> class SPANS, RowSetUp ROWS, bool KEYED, bool COPY_TEXELS>
    requires SpanDrawing<SPANS<KEYED, COPY_TEXELS>>
void walk_rows_as(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    const DrawnCall drawn{call.src, dst.width, call.opacity, KEYED ? call.view : nullptr};
    RowBatch<SPANS<KEYED, COPY_TEXELS>, ROWS> batch;
    EdgeState sides[2] = {{}, {}};
    sides[0].end = call.top_corner;
    sides[1].end = call.top_corner;
    const std::int32_t stop = call.bottom < last ? call.bottom : last;
    const auto step = [&] {
        for (EdgeState& side : sides) {
            side.x += side.dx;
            side.u += side.du;
            side.v += side.dv;
        }
    };
    // Corners lie on whole rows within +-100000, where float(r) equals a
    // corner's y exactly when r equals its integer value.
    const auto corner_row = [&](const EdgeState& side) { return static_cast<std::int32_t>(call.corners[side.end].y); };
    std::int32_t r = call.top;
    while (r < stop) {
        if (r == corner_row(sides[0])) start_edge(sides[0], call.corners, -1);
        if (r == corner_row(sides[1])) start_edge(sides[1], call.corners, 1);
        // The rows up to either side's next corner need no such check.
        std::int32_t until = stop;
        for (const EdgeState& side : sides) {
            const std::int32_t corner = corner_row(side);
            if (corner > r && corner < until) until = corner;
        }
        for (; r < until && r < first; ++r) step();
        for (; r < until; ++r) {
            batch.add(r, sides);
            if (batch.gathered == ROW_BATCH) batch.flush(dst, drawn);
            step();
        }
    }
    if (batch.gathered > 0) batch.flush(dst, drawn);
}

template <template <bool, bool> class SPANS, RowSetUp ROWS = PlainRows>
void walk_rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    const bool copy = call.opacity == 255;
    if (call.keyed) {
        if (copy) walk_rows_as<SPANS, ROWS, true, true>(dst, call, first, last);
        else walk_rows_as<SPANS, ROWS, true, false>(dst, call, first, last);
    } else {
        if (copy) walk_rows_as<SPANS, ROWS, false, true>(dst, call, first, last);
        else walk_rows_as<SPANS, ROWS, false, false>(dst, call, first, last);
    }
}

}  // namespace
}  // namespace vrell
