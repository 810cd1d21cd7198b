#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <vrell/runtime/rounding.h>

namespace vrell {

// Every rounding to single precision below is part of the result. The build
// compiles this file with -ffp-contract=off so that no multiply-add is fused.

namespace {

constexpr double MIN_SCALE = 0.001;
constexpr std::int32_t FRACTION_UNITS = 10000;
constexpr float BOUND_START = 100000.0f;  // start of the bounds search, and the placement limit
constexpr double EDGE_OFFSET = 0.5;
constexpr Color KEY_BITS = MASK_COLOR & 0x00FFFFFFu;
constexpr float STEPWISE_LIMIT = 134217728.0f;  // 2^27: beyond it a single step changes nothing

// A buffer of 32-bit pixels, its pitch in whole words.
struct Pixels {
    Color* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t row_words;
};

Pixels source_pixels(const Image* image) {
    const Canvas c = image_canvas(const_cast<Image*>(image));
    // The older 4-byte header's bytes-per-pixel bits are not trusted: its rows
    // are always read as width 32-bit pixels.
    return {c.pixels, c.width, c.height, image_has_old_layout(image) ? c.width : c.pitch / 4};
}

// One step of the angle reduction, toward zero from a positive value.
float angle_step(float a, double period) { return static_cast<float>(static_cast<double>(a) - period); }

// Periods for which a step from any value up to 2^27 moves it (more than half
// the spacing of floats there, 4) and a step from a value at least 8 above
// the bottom of its binade stays in that binade.
bool period_supported(double period) { return period > 4.0 && period <= 8.0; }

// Takes period off x, one single-precision step at a time, while x > 0
// (ABOVE_ZERO) or x >= period. Within one binade [low, 2 low), a step
// from a value of at least low + 8 lands in the same binade, and what it
// takes off depends only on the parity of the value's last mantissa bit (an
// exact tie rounds to even). So once two such steps have taken off the same
// amount d, every further step does too, and a run of them is one
// subtraction. Each binade costs a handful of literal steps.
template <bool ABOVE_ZERO>
float subtract_periods(float x, double period) {
    const auto more = [period](float v) { return ABOVE_ZERO ? v > 0.0f : static_cast<double>(v) >= period; };
    while (more(x)) {
        if (x < 16.0f) {
            x = angle_step(x, period);
            continue;
        }
        int exponent = 0;
        std::frexp(x, &exponent);
        const double low = std::ldexp(1.0, exponent - 1);
        const float b = angle_step(x, period);
        const float c = angle_step(b, period);
        const double d = static_cast<double>(x) - b;
        if (static_cast<double>(b) - c == d && b >= low + 8.0 && c >= low + 8.0) {
            // c, c - d, ... c - (k - 1) d all lie at least 8 above low.
            const double k = std::floor((c - low - 8.0) / d) + 1.0;
            x = static_cast<float>(c - k * d);
        } else {
            x = c;
        }
    }
    return x;
}

}  // namespace

float rotozoom_reduce_angle(float angle, double period) {
    if (!std::isfinite(angle) || !period_supported(period)) return std::nanf("");
    if (std::fabs(angle) > STEPWISE_LIMIT) angle = static_cast<float>(std::fmod(static_cast<double>(angle), period));
    if (angle < 0.0f) {
        // Adding to a negative value mirrors subtracting from its magnitude
        // (rounding to nearest is symmetric); an exact zero sum is +0.
        const float magnitude = subtract_periods<true>(-angle, period);
        angle = magnitude == 0.0f ? 0.0f : -magnitude;
    }
    return subtract_periods<false>(angle, period);
}

namespace {

// The start of a row's texel walk: integer texel coordinates, and for each an
// integer step and a fraction step in 1/FRACTION_UNITS of a texel.
struct SpanWalk {
    std::int64_t u;
    std::int64_t v;
    std::int64_t u_step;
    std::int64_t v_step;
    std::int32_t u_fraction;
    std::int32_t v_fraction;
};

// Whole numbers of bounded size, from doubles that may be anything; the
// bound is far beyond any coordinate a drawn span can reach.
std::int64_t to_int(double value) {
    constexpr double BOUND = 4503599627370496.0;  // 2^52
    if (!(value > -BOUND)) return value < 0.0 ? -static_cast<std::int64_t>(BOUND) : 0;
    if (value > BOUND) return static_cast<std::int64_t>(BOUND);
    return static_cast<std::int64_t>(value);
}

// floor and round-half-to-even, done inline for the values a row meets
// (below 2^52 in magnitude, where every double step of 1 is exact); the
// library calls they stand for would cost more than the rest of a short row.
constexpr double TWO_POW_52 = 4503599627370496.0;

double floor_bounded(double value) {
    if (!(std::fabs(value) < TWO_POW_52)) return std::floor(value);
    const double whole = static_cast<double>(static_cast<std::int64_t>(value));
    return whole > value ? whole - 1.0 : whole;
}

// Splits a texel step per pixel into its floor and its fraction, rounded.
void split_step(float step, std::int64_t& whole, std::int32_t& fraction) {
    const double floor_step = floor_bounded(static_cast<double>(step));
    whole = to_int(floor_step);
    fraction = static_cast<std::int32_t>(round_half_even((static_cast<double>(step) - floor_step) * FRACTION_UNITS));
}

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

// Columns left to right - 1 of one row, step by step as the method states
// it. The clamp keeps every read inside the source; it changes nothing where
// the walk stays inside anyway.
template <bool KEYED, bool COPY>
void walk_span(Color* row, std::int32_t left, std::int32_t right, const Pixels& src, const SpanWalk& walk,
               std::uint32_t opacity) {
    std::int64_t u = walk.u;
    std::int64_t v = walk.v;
    std::int32_t u_acc = 0;
    std::int32_t v_acc = 0;
    for (std::int32_t c = left; c < right; ++c) {
        const std::int64_t tu = std::clamp<std::int64_t>(u, 0, src.width - 1);
        const std::int64_t tv = std::clamp<std::int64_t>(v, 0, src.height - 1);
        const Color s = src.pixels[tv * src.row_words + tu];
        if (!KEYED || (s & 0x00FFFFFFu) != KEY_BITS) row[c] = COPY ? s : blend_pixel(s, row[c], opacity);
        u += walk.u_step;
        u_acc += walk.u_fraction;
        if (u_acc >= FRACTION_UNITS) {
            ++u;
            u_acc -= FRACTION_UNITS;
        }
        v += walk.v_step;
        v_acc += walk.v_fraction;
        if (v_acc >= FRACTION_UNITS) {
            ++v;
            v_acc -= FRACTION_UNITS;
        }
        if (u < 0) u = 0;
        if (v < 0) v = 0;
    }
}

// The same walk with each coordinate held as one number, texel * 10000 +
// accumulator, which a step just adds to. It is only used where it is exact:
// when no coordinate reaches below 0 along the row (so nothing is raised to
// 0) and none passes the source's last texel (so nothing is clamped). The
// coordinates then run linearly, and both ends of the row bound them.
template <bool KEYED, bool COPY>
void walk_span_linear(Color* row, std::int32_t left, std::int32_t right, const Pixels& src, std::uint32_t u,
                      std::uint32_t v, std::uint32_t u_step, std::uint32_t v_step, std::uint32_t opacity) {
    const Color* texels = src.pixels;
    const std::size_t row_words = static_cast<std::size_t>(src.row_words);
    for (std::int32_t c = left; c < right; ++c) {
        const Color s = texels[(v / FRACTION_UNITS) * row_words + u / FRACTION_UNITS];
        if (COPY) {
            // A keyed texel writes the pixel back unchanged: a select costs
            // less than a branch that mispredicts along every outline.
            const Color d = row[c];
            row[c] = KEYED && (s & 0x00FFFFFFu) == KEY_BITS ? d : s;
        } else if (!KEYED || (s & 0x00FFFFFFu) != KEY_BITS) {
            row[c] = blend_pixel(s, row[c], opacity);
        }
        u += u_step;  // wraps for a falling coordinate: unsigned, so defined
        v += v_step;
    }
}

struct SpanFunctions {
    void (*walk)(Color*, std::int32_t, std::int32_t, const Pixels&, const SpanWalk&, std::uint32_t);
    void (*linear)(Color*, std::int32_t, std::int32_t, const Pixels&, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint32_t, std::uint32_t);
};

template <bool KEYED, bool COPY>
constexpr SpanFunctions SPAN_FUNCTIONS = {walk_span<KEYED, COPY>, walk_span_linear<KEYED, COPY>};

SpanFunctions span_functions(bool keyed, bool copy) {
    if (keyed) return copy ? SPAN_FUNCTIONS<true, true> : SPAN_FUNCTIONS<true, false>;
    return copy ? SPAN_FUNCTIONS<false, true> : SPAN_FUNCTIONS<false, false>;
}

// A coordinate's run along a row as texel * 10000 + accumulator: its start
// and its change per pixel, when both ends of the run lie in 0 to
// size * 10000 - 1. False when the run leaves that range or the step is too
// large to hold.
bool linear_run(std::int64_t start, std::int64_t whole, std::int32_t fraction, std::int32_t count, std::int32_t size,
                std::uint32_t& first, std::uint32_t& step) {
    constexpr std::int64_t MAX_UNITS = 0x7FFFFFFF;
    const std::int64_t limit = static_cast<std::int64_t>(size) * FRACTION_UNITS;
    if (limit > MAX_UNITS || whole < -size || whole > size) return false;
    const std::int64_t begin = start * FRACTION_UNITS;
    const std::int64_t change = whole * FRACTION_UNITS + fraction;
    const std::int64_t last = begin + change * (count - 1);
    if (std::min(begin, last) < 0 || std::max(begin, last) >= limit) return false;
    first = static_cast<std::uint32_t>(begin);
    step = static_cast<std::uint32_t>(change);
    return true;
}

// Sets up and draws row r between the left edge (side 0) and the right edge.
void draw_row(const Pixels& dst, std::int32_t r, const EdgeState& left_edge, const EdgeState& right_edge,
              const Pixels& src, const SpanFunctions& span, std::uint32_t opacity) {
    const double left = round_half_even(static_cast<double>(left_edge.x) + EDGE_OFFSET);
    if (!(left < dst.width)) return;
    const double right = round_half_even(static_cast<double>(right_edge.x) - EDGE_OFFSET);
    if (!(right >= 0.0) || right == left) return;
    // The span's texel steps are taken over its whole length, before clipping.
    const float n = static_cast<float>(right - left);
    const float du = (right_edge.u - left_edge.u) / n;
    const float dv = (right_edge.v - left_edge.v) / n;
    const double first = std::max(left, 0.0);
    const double end = std::min(right, static_cast<double>(dst.width));
    if (!(first < end)) return;
    SpanWalk walk{};
    if (left < 0.0) {
        walk.u = to_int(floor_bounded(-left * du + left_edge.u));
        walk.v = to_int(floor_bounded(-left * dv + left_edge.v));
    } else {
        walk.u = to_int(floor_bounded(static_cast<double>(left_edge.u)));
        walk.v = to_int(floor_bounded(static_cast<double>(left_edge.v)));
    }
    split_step(du, walk.u_step, walk.u_fraction);
    split_step(dv, walk.v_step, walk.v_fraction);
    Color* row = dst.pixels + static_cast<std::ptrdiff_t>(r) * dst.row_words;
    const auto from = static_cast<std::int32_t>(first);
    const auto to = static_cast<std::int32_t>(end);
    std::uint32_t u = 0, v = 0, u_step = 0, v_step = 0;
    if (linear_run(walk.u, walk.u_step, walk.u_fraction, to - from, src.width, u, u_step) &&
        linear_run(walk.v, walk.v_step, walk.v_fraction, to - from, src.height, v, v_step))
        span.linear(row, from, to, src, u, v, u_step, v_step, opacity);
    else
        span.walk(row, from, to, src, walk, opacity);
}

// Starts the next edge of one side when the walk reaches the corner where the
// current one ends. Horizontal edges are skipped.
void start_edge(EdgeState& side, const Corner (&corners)[4], std::int32_t direction) {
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

}  // namespace

void draw_rotozoom(Image* target, std::int32_t x, std::int32_t y, const Image* image, float scale_x,
                   float scale_y, float angle, std::int32_t transparent, std::int32_t opacity) {
    if (opacity < 1 || opacity > 255) return;
    if (image == nullptr) return;
    if (!(scale_x >= MIN_SCALE)) scale_x = static_cast<float>(MIN_SCALE);
    if (!(scale_y >= MIN_SCALE)) scale_y = static_cast<float>(MIN_SCALE);
    const bool rotate = angle != 0.0f;
    if (!std::isfinite(angle)) return;

    const Canvas canvas = target_canvas(target);
    const Pixels dst{canvas.pixels, canvas.width, canvas.height, canvas.pitch / 4};
    if (dst.pixels == nullptr || dst.width <= 0 || dst.height <= 0) return;
    const Pixels src = source_pixels(image);
    if (src.width <= 0 || src.height <= 0) return;

    const float half_w = static_cast<float>(src.width / 2.0 * scale_x);
    const float half_h = static_cast<float>(src.height / 2.0 * scale_y);
    const float last_u = static_cast<float>(src.width - 1);
    const float last_v = static_cast<float>(src.height - 1);
    Corner corners[4] = {
        {-half_w, -half_h, 0.0f, 0.0f},
        {half_w, -half_h, last_u, 0.0f},
        {half_w, half_h, last_u, last_v},
        {-half_w, half_h, 0.0f, last_v},
    };

    if (rotate) {
        const double a = rotozoom_reduce_angle(angle);
        const double cos_a = std::cos(a);
        const double sin_a = std::sin(a);
        for (Corner& c : corners) {
            const float cx = c.x;
            const float cy = c.y;
            c.x = static_cast<float>(cos_a * cx - sin_a * cy);
            c.y = static_cast<float>(sin_a * cx + cos_a * cy);
        }
    }

    float top = BOUND_START;
    float bottom = -BOUND_START;
    float left = BOUND_START;
    float right = -BOUND_START;
    std::int32_t top_corner = 0;
    for (std::int32_t i = 0; i < 4; ++i) {
        Corner& c = corners[i];
        c.x = static_cast<float>(std::floor(static_cast<double>(c.x) + x));
        c.y = static_cast<float>(std::floor(static_cast<double>(c.y) + y));
        // Also rejects NaN.
        if (!(std::fabs(c.x) < BOUND_START && std::fabs(c.y) < BOUND_START)) return;
        if (c.y < top) {
            top = c.y;
            top_corner = i;
        }
        if (c.y > bottom) bottom = c.y;
        if (c.x < left) left = c.x;
        if (c.x > right) right = c.x;
    }
    if (top == bottom || top >= dst.height || bottom < 0.0f || left == right || left >= dst.width || right < 0.0f)
        return;

    const SpanFunctions span = span_functions(transparent != 0, opacity == 255);
    const std::uint32_t a = static_cast<std::uint32_t>(opacity);
    EdgeState sides[2] = {{}, {}};
    sides[0].end = top_corner;
    sides[1].end = top_corner;
    const std::int32_t last_row = static_cast<std::int32_t>(bottom);
    for (std::int32_t r = static_cast<std::int32_t>(top); r < last_row;) {
        if (static_cast<float>(r) == corners[sides[0].end].y) start_edge(sides[0], corners, -1);
        if (static_cast<float>(r) == corners[sides[1].end].y) start_edge(sides[1], corners, 1);
        if (r >= 0) draw_row(dst, r, sides[0], sides[1], src, span, a);
        for (EdgeState& side : sides) {
            side.x += side.dx;
            side.u += side.du;
            side.v += side.dv;
        }
        ++r;
        if (r == dst.height) break;
    }
}

}  // namespace vrell
