// Boxes, lines and circles. Each call rounds its coordinates once, decides
// its pixel set from the rounded integers alone, and visits only the rows or
// columns of that set that lie on the target, so clipping never changes which
// pixels are drawn and no loop runs longer than the target is wide or tall.
// Every pixel is written at most once per call, which matters when blending.
#include <vrell/runtime/primitives.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <vrell/runtime/raster_internal.h>
#include <vrell/runtime/rounding.h>

namespace vrell {

namespace {
// Rounded coordinates are kept within this bound (2^30) so that every product
// below fits 64 bits; the target is at most 2^29 pixels on a side. Lines and
// circles reaching beyond it are brought within it first (see there).
constexpr double COORD_LIMIT = 1073741824.0;

// Nearest integer of a finite v, first clamped into [lo, hi].
std::int64_t round_clamped(double v, double lo, double hi) {
    return static_cast<std::int64_t>(round_half_even(std::clamp(v, lo, hi)));
}

// Nearest integer to offset + num / den (den > 0), ties to even, exactly.
std::int64_t round_ratio(std::int64_t offset, std::int64_t num, std::int64_t den) {
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    std::int64_t v = offset + q;
    if (2 * r > den || (2 * r == den && (v & 1) != 0)) v += 1;
    return v;
}

// Largest w with w * w <= n (n >= 0).
std::int64_t isqrt(std::int64_t n) {
    auto w = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    while (w > 0 && w * w > n) --w;
    while ((w + 1) * (w + 1) <= n) ++w;
    return w;
}

// Brings end points beyond COORD_LIMIT on the major axis back to it, moving
// them along the line. The line is taken as a * x + b * y = c with c formed
// from exact products, so the cut points stay accurate however far away the
// end points were; within the limit nothing changes.
void cut_far(double& x1, double& y1, double& x2, double& y2) {
    const double a = y2 - y1;
    const double b = x1 - x2;
    const double c = y2 * x1 - x2 * y1;
    const bool x_major = std::fabs(b) >= std::fabs(a);
    double& m1 = x_major ? x1 : y1;
    double& m2 = x_major ? x2 : y2;
    double& n1 = x_major ? y1 : x1;
    double& n2 = x_major ? y2 : x2;
    const double along = x_major ? a : b;   // coefficient of the major axis
    const double across = x_major ? b : a;  // of the minor one, never smaller
    if (across == 0.0) return;              // a single point
    const auto cut = [&](double& m, double& n) {
        if (std::fabs(m) <= COORD_LIMIT) return;
        m = std::clamp(m, -COORD_LIMIT, COORD_LIMIT);
        n = (c - along * m) / across;
    };
    cut(m1, n1);
    cut(m2, n2);
}

// The pixels of the segment from (a0, b0) to (a1, b1) along the major axis a
// (|a1 - a0| >= |b1 - b0|, a1 > a0), restricted to a in [0, a_size).
template <typename Put>
void walk_major(std::int64_t a0, std::int64_t b0, std::int64_t a1, std::int64_t b1, std::int64_t a_size, Put put) {
    const std::int64_t first = std::max<std::int64_t>(a0, 0);
    const std::int64_t last = std::min<std::int64_t>(a1, a_size - 1);
    for (std::int64_t a = first; a <= last; ++a) put(a, round_ratio(b0, (b1 - b0) * (a - a0), a1 - a0));
}
}  // namespace

void draw_box(Image* target, float x1, float y1, float x2, float y2, Color color, std::int32_t filled) {
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
    RasterTarget t = raster_begin(target, color);
    if (t.canvas.pixels != nullptr) {
        const double w = t.canvas.width;
        const double h = t.canvas.height;
        // Edges beyond the target stay beyond it: -1 and the size are as good
        // as any farther coordinate.
        std::int64_t left = round_clamped(x1, -1.0, w);
        std::int64_t right = round_clamped(x2, -1.0, w);
        std::int64_t top = round_clamped(y1, -1.0, h);
        std::int64_t bottom = round_clamped(y2, -1.0, h);
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        const std::int64_t row0 = std::max<std::int64_t>(top, 0);
        const std::int64_t row1 = std::min<std::int64_t>(bottom, t.canvas.height - 1);
        if (filled != 0) {
            const std::int64_t width =
                std::min<std::int64_t>(right, t.canvas.width - 1) - std::max<std::int64_t>(left, 0) + 1;
            raster_rows(row0, row1, width, [&](std::int64_t y) { raster_span(t, left, right, y); });
        } else {
            raster_span(t, left, right, top);
            if (bottom != top) raster_span(t, left, right, bottom);
            for (std::int64_t y = std::max(row0, top + 1); y <= std::min(row1, bottom - 1); ++y) {
                raster_put(t, left, y);
                if (right != left) raster_put(t, right, y);
            }
        }
        raster_end(t, row0, row1);
        return;
    }
    raster_end(t);
}

void draw_line(Image* target, float x1, float y1, float x2, float y2, Color color) {
    // An end point at infinity gives no direction to draw in.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    double ax = x1, ay = y1, bx = x2, by = y2;
    cut_far(ax, ay, bx, by);
    RasterTarget t = raster_begin(target, color);
    if (t.canvas.pixels != nullptr) {
        // After the cut the major axis spans at most 2 * COORD_LIMIT, and so
        // does the minor one. A minor coordinate beyond 4 * COORD_LIMIT puts
        // the whole line far off the target, where clamping it changes nothing
        // visible.
        constexpr double FAR = 4 * COORD_LIMIT;
        std::int64_t px = round_clamped(ax, -FAR, FAR);
        std::int64_t py = round_clamped(ay, -FAR, FAR);
        std::int64_t qx = round_clamped(bx, -FAR, FAR);
        std::int64_t qy = round_clamped(by, -FAR, FAR);
        const std::int64_t dx = qx > px ? qx - px : px - qx;
        const std::int64_t dy = qy > py ? qy - py : py - qy;
        const std::int64_t first_row = std::min(py, qy);
        const std::int64_t last_row = std::max(py, qy);
        if (dx == 0 && dy == 0) {
            raster_put(t, px, py);
        } else if (dx >= dy) {
            if (qx < px) {
                std::swap(px, qx);
                std::swap(py, qy);
            }
            walk_major(px, py, qx, qy, t.canvas.width, [&](std::int64_t x, std::int64_t y) { raster_put(t, x, y); });
        } else {
            if (qy < py) {
                std::swap(px, qx);
                std::swap(py, qy);
            }
            walk_major(py, px, qy, qx, t.canvas.height, [&](std::int64_t y, std::int64_t x) { raster_put(t, x, y); });
        }
        raster_end(t, first_row, last_row);
        return;
    }
    raster_end(t);
}

void draw_circle(Image* target, float cx, float cy, float radius, Color color, std::int32_t filled) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::isnan(radius)) return;
    const double r_rounded = round_half_even(radius);
    if (r_rounded < 0.0) return;
    RasterTarget t = raster_begin(target, color);
    const Canvas& c = t.canvas;
    if (c.pixels == nullptr) {
        raster_end(t);
        return;
    }
    if (std::fabs(cx) > COORD_LIMIT || std::fabs(cy) > COORD_LIMIT) {
        // So far off the target only a disc that covers all of it can show;
        // its ring then lies far beyond the target.
        if (filled != 0) {
            const double fx = std::max(std::fabs(round_half_even(cx)), std::fabs(round_half_even(cx) - (c.width - 1)));
            const double fy = std::max(std::fabs(round_half_even(cy)), std::fabs(round_half_even(cy) - (c.height - 1)));
            if (r_rounded >= std::hypot(fx, fy) * (1.0 + 1e-9))
                raster_rows(0, c.height - 1, c.width, [&](std::int64_t y) { raster_span(t, 0, c.width - 1, y); });
        }
        raster_end(t);
        return;
    }
    const std::int64_t x0 = static_cast<std::int64_t>(round_half_even(cx));
    const std::int64_t y0 = static_cast<std::int64_t>(round_half_even(cy));
    // Every target pixel lies within 2^31 of a centre inside the bound, so a
    // larger radius covers the same pixels and keeps its ring off the target.
    const std::int64_t r = static_cast<std::int64_t>(std::min(r_rounded, 2.0 * COORD_LIMIT));
    const std::int64_t r2 = r * r;
    // Half-width of the disc in row dy (-1: the row is outside it).
    auto half = [&](std::int64_t dy) -> std::int64_t {
        if (dy < -r || dy > r) return -1;
        return isqrt(r2 - dy * dy);
    };
    const std::int64_t row0 = std::max<std::int64_t>(y0 - r, 0);
    const std::int64_t row1 = std::min<std::int64_t>(y0 + r, c.height - 1);
    if (filled != 0) {
        raster_rows(row0, row1, std::min<std::int64_t>(2 * r + 1, c.width), [&](std::int64_t y) {
            const std::int64_t w = half(y - y0);
            raster_span(t, x0 - w, x0 + w, y);
        });
        raster_end(t, row0, row1);
        return;
    }
    for (std::int64_t y = row0; y <= row1; ++y) {
        const std::int64_t dy = y - y0;
        const std::int64_t w = half(dy);
        // Ring: disc pixels with a left, right, upper or lower neighbour
        // outside the disc.
        const std::int64_t inner = std::min(half(dy - 1), half(dy + 1));
        const std::int64_t lo = std::min(inner + 1, w);
        if (lo <= 0) {
            raster_span(t, x0 - w, x0 + w, y);
        } else {
            raster_span(t, x0 - w, x0 - lo, y);
            raster_span(t, x0 + lo, x0 + w, y);
        }
    }
    raster_end(t, row0, row1);
}

}  // namespace vrell
