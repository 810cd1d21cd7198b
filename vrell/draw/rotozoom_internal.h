// Internal: the pieces of draw_rotozoom that its tests, its fast paths and its
// batch share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vrell/runtime/color.h>
#include <vrell/runtime/image.h>
// The batch's thread count, which tests set.
#include <vrell/runtime/thread_pool_internal.h>

namespace vrell {

// One corner of the sprite's quadrilateral: target position (relative to the
// centre until it is placed, then absolute and whole) and the texel there.
// Corners 0 to 3 start at the source's top-left, top-right, bottom-right and
// bottom-left, clockwise on the screen.
struct Corner {
    float x;
    float y;
    float u;
    float v;
};

// The walk down one side of the outline, one target row at a time. Side 0
// goes through the corners in falling index order (the left outline), side 1
// in rising order (the right outline).
struct EdgeState {
    float x;
    float u;
    float v;
    float dx;
    float du;
    float dv;
    std::int32_t end;  // the corner at which the current edge ends
};

// The range of reduced angles: 2 pi cut after seven decimals.
inline constexpr double ROTOZOOM_ANGLE_PERIOD = 6.2831853;

// The angle reduction draw_rotozoom uses: the result is in [0, period) and
// equal, bit for bit, to the literal one-step-at-a-time reduction for every
// angle of magnitude up to 2^27. Other periods than the blitter's serve to test
// rounding ties, which 6.2831853 never meets; the period must lie in (4, 8].
// Returns NaN for a non-finite angle or an unsupported period.
float rotozoom_reduce_angle(float angle, double period = ROTOZOOM_ANGLE_PERIOD);

// rotozoom_reduce_angle of each angle, the blitter's period, several at a
// time: reduced[i] for angles[i], for i up to the shorter one's size.
void rotozoom_reduce_angles(std::span<const float> angles, std::span<float> reduced);

// For the blitter's period: in each binade from 16 up, what a step from at
// least 8 above its bottom takes off when both parities take off the same
// (else 0), and a factor at most its inverse, so that a jump never overshoots.
struct BinadeJumps {
    double amount[256] = {};  // by biased exponent
    double per_step[256] = {};
    bool every_binade = true;  // no binade from 16 to 2^27 has a tie
};
const BinadeJumps& rotozoom_binade_jumps();

// Reductions of up to ROTOZOOM_REDUCED_TOGETHER angles from 0 to 2^27 side by
// side, in place, each the literal one (when every binade has its jump):
// every round takes a lane's run of equal steps in its binade at once (none
// where it is too near the bottom), then one literal step. The lanes do not
// wait on one another, and no lane's round is a branch. The plain form, and
// the AVX2 one where the build and the CPU have it.
inline constexpr std::size_t ROTOZOOM_REDUCED_TOGETHER = 16;
using RotozoomReduceTogether = void (*)(std::span<float> x);
void rotozoom_reduce_together(std::span<float> x);

// A buffer of 32-bit pixels, its pitch in whole words.
struct RotozoomPixels {
    Color* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t row_words;
};

// Where a keyed source's unkeyed texels lie, seen along UNKEYED_VIEWS
// directions (angles pi * k / UNKEYED_VIEWS). In view k a texel point s has
// two coordinates, along = e . s and across = n . s - origin (e the
// direction, n at a right angle to it, in texels), and the view cuts across
// into bins one texel wide. Bin j holds the least and the greatest along of
// the unkeyed texel squares that reach into it. A pixel whose point has no
// bin holding its along meets a keyed texel, which draws nothing, so the
// vector paths walk only the stretch of a span that can meet an unkeyed one.
// The coefficients take coordinates in units (texel * 10000), as the linear
// walk holds them.
inline constexpr int UNKEYED_VIEWS = 64;
// The bounds of runs of 1, 2, 4 and 8 bins are kept, so that any bins up to 8
// are two runs (which may overlap).
inline constexpr int UNKEYED_RUN_LEVELS = 4;
// The least low and the greatest high along of a run of bins.
struct BinRun {
    float low, high;
};
struct UnkeyedView {
    double along_u, along_v;
    double across_u, across_v, origin;
    // No unkeyed texel square reaches into a bin before first_bin or after
    // last_bin (bins are bins_per_texel to a texel across).
    double first_bin, last_bin, bins_per_texel;
    std::int32_t bins;
    // run(k, j): the bounds of bins j to j + 2^k - 1 (those of them that
    // exist). run(0, j) holds bin j's own (low +infinity and high -infinity
    // where the bin has no unkeyed texel). A bin's runs lie side by side, so
    // that the bin and the level give a run's place in one step.
    const BinRun* runs;
    const BinRun& run(int level, std::int32_t bin) const { return runs[run_index(level, bin)]; }
    static std::size_t run_index(int level, std::int32_t bin) {
        return static_cast<std::size_t>(bin) * UNKEYED_RUN_LEVELS + static_cast<std::size_t>(level);
    }
};
struct UnkeyedShape {
    UnkeyedView views[UNKEYED_VIEWS];
    std::vector<BinRun> bounds;  // the views' runs of bins
    UnkeyedShape() = default;
    UnkeyedShape(const UnkeyedShape&) = delete;  // the views point into bounds
    UnkeyedShape& operator=(const UnkeyedShape&) = delete;
};

// The unkeyed shape of a source's current pixels, or nullptr when it has none
// to give. Shapes are kept for a few sources and found again by their pixels
// (never by address alone, so a changed source is never given a stale one).
// Taking one costs a comparison of the pixels when the source was seen
// before, unchanged; building one costs about 130 bin updates per unkeyed
// texel, so it is built when pays_at_once says the drawing at hand pays for
// it, or when the same pixels come again.
std::shared_ptr<const UnkeyedShape> rotozoom_unkeyed_shape(const RotozoomPixels& src, bool pays_at_once);

// Target pixels: columns left to right - 1, rows top to bottom - 1.
struct ClipRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::int64_t area() const {
        const std::int64_t rows = bottom - top;
        const std::int64_t columns = right - left;
        return rows > 0 && columns > 0 ? rows * columns : 0;
    }
};

// One call, checked and placed: what is left to do is the walk over its rows.
struct RotozoomSetup {
    Corner corners[4];  // placed: whole target columns and rows
    RotozoomPixels src;
    std::int32_t top;
    std::int32_t bottom;  // the row of the lowest corner, not drawn
    std::int32_t left;
    std::int32_t right;
    std::int32_t top_corner;
    // The bounding box clipped to the target: the only pixels the call can
    // write (it may be empty).
    ClipRect reach;
    std::uint32_t opacity;
    bool keyed;
    // A keyed call's view of its source's unkeyed shape, or nullptr: the
    // vector paths then walk every pixel of each span.
    const UnkeyedView* view = nullptr;
};

// The view of a shape whose direction lies nearest to a set-up call's spans
// (rows of the target, in texel space), and its index in any shape's views.
const UnkeyedView& rotozoom_unkeyed_view(const UnkeyedShape& shape, const RotozoomSetup& call);
std::int32_t rotozoom_unkeyed_direction(const RotozoomSetup& call);

// Draws the rows first to last - 1 of a set-up call (0 <= first, last <= the
// target's height); the rows outside are walked but not written. Drawing a
// call's rows in any number of bands gives the same pixels as drawing them
// all at once.
using RotozoomRows = void (*)(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first,
                              std::int32_t last);

// The ways to draw a call's rows: the plain one, and the same walk with the
// linear spans in SSE4.1, AVX2 or AVX-512 vectors.
enum class RotozoomPath { scalar, sse4, avx2, avx512 };
inline constexpr int ROTOZOOM_PATH_COUNT = 4;
const char* rotozoom_path_name(RotozoomPath path);

// The rows procedure of a path, or nullptr when this build or this CPU lacks it.
RotozoomRows rotozoom_rows(RotozoomPath path);

// ---- one row's span ------------------------------------------------------------

// The start of a row's texel walk: integer texel coordinates, and for each an
// integer step and a fraction step in 1/10000 of a texel.
struct SpanWalk {
    std::int64_t u;
    std::int64_t v;
    std::int64_t u_step;
    std::int64_t v_step;
    std::int32_t u_fraction;
    std::int32_t v_fraction;
};

// Columns from to to - 1 of a target row whose texel coordinates run
// linearly: each held as texel * 10000 + accumulator (u, v at column from),
// which a step of one pixel just adds u_step, v_step to (wrapping, as
// unsigned, for a falling coordinate).
struct LinearRun {
    Color* row;
    std::int32_t from;
    std::int32_t to;
    std::uint32_t u, v, u_step, v_step;
};

// One row's span, set up and ready to walk: run.u, v and their steps are
// meaningful where linear (that walk is exact there), else the step-by-step
// walk from run.from to run.to.
struct RowSpan {
    LinearRun run;
    SpanWalk walk;
    bool linear;
    bool trimmed;  // narrowed to its unkeyed stretch by the row set-up already
};

// A point of an edge of the outline on one row: its column and its texel.
struct EdgePoint {
    float x;
    float u;
    float v;
};

// The edges of a few rows, gathered before their spans are set up: each
// row's set-up is one long chain of dependent steps, and the chains of
// neighbouring rows then overlap (or share vector lanes). Lanes, so that a
// vector loads a quantity of several rows at once.
inline constexpr int ROW_BATCH = 32;
struct RowEdges {
    float xl[ROW_BATCH], ul[ROW_BATCH], vl[ROW_BATCH];
    float xr[ROW_BATCH], ur[ROW_BATCH], vr[ROW_BATCH];
    std::int32_t row[ROW_BATCH];
};

// Draws set-up spans as a path's rows would, linear or not (the spans' linear
// fields may be used up); for testing and measuring the drawing of spans
// alone (keyed: whether the key applies). nullptr where this build or CPU
// lacks the path.
using RotozoomSpanDrawing = void (*)(RowSpan* spans, int n, const RotozoomPixels& src, std::int32_t row_width,
                                     std::uint32_t opacity, bool keyed);
RotozoomSpanDrawing rotozoom_span_drawing(RotozoomPath path);

// Sets up rows 0 to count - 1 of edges into spans and returns how many have
// one; with a view, spans are trimmed to their unkeyed stretches (and left
// out when they have none). rotozoom_row_set_up gives a path's own way, or
// nullptr where it takes the plain one (tests check it row by row).
using RotozoomRowSetUp = int (*)(const RotozoomPixels& dst, const RowEdges& edges, int count,
                                 const RotozoomPixels& src, const UnkeyedView* view, RowSpan* spans);
RotozoomRowSetUp rotozoom_row_set_up(RotozoomPath path);

// The path draw_rotozoom and the batch use. Chosen once, at the first call:
// the best the CPU has, or the one VRELL_SIMD names (scalar, sse4, avx2,
// avx512). A named path the CPU lacks falls back to the next plainer one it
// has; any other value (matched whole) is reported on stderr once and
// ignored. rotozoom_use_path forces one for tests and
// benchmarks, with the same fallback; it returns the path now in use.
RotozoomPath rotozoom_active_path();
RotozoomPath rotozoom_use_path(RotozoomPath path);

// Checks and places one call onto a dst-sized target. False when it draws
// nothing: bad arguments, or a sprite wholly outside the target.
bool rotozoom_setup(const RotozoomPixels& dst, std::int32_t x, std::int32_t y, const Image* image, float scale_x,
                    float scale_y, float angle, std::int32_t transparent, std::int32_t opacity, RotozoomSetup& out);

// rotozoom_setup in two halves, so that a batch reduces only the angles of
// calls that pass the checks, several at a time: the checks (with the
// rejection of a sprite whose centre lies far outside the target), which
// leave the source and the corners before the turn in out; then the turn
// (by reduced_angle, the angle's rotozoom_reduce_angle, when given), the
// placing and the bounds.
bool rotozoom_setup_checks(const RotozoomPixels& dst, std::int32_t x, std::int32_t y, const Image* image,
                           float scale_x, float scale_y, float angle, std::int32_t opacity, RotozoomSetup& out);
bool rotozoom_setup_place(const RotozoomPixels& dst, std::int32_t x, std::int32_t y, float angle,
                          std::int32_t transparent, std::int32_t opacity, RotozoomSetup& out,
                          const float* reduced_angle);

// The pixels draw_rotozoom reads from a source image; null pixels when it
// has none to read (no image, or rows that are not whole 32-bit rows).
RotozoomPixels rotozoom_source(const Image* image);

// Whether two pixel blocks share memory (a call whose source is its target
// may change the source as it draws).
bool rotozoom_blocks_overlap(const RotozoomPixels& a, const RotozoomPixels& b);

// Whether trimming pays for drawing a source over about area target pixels
// (bounding boxes) once its shape is at hand: on the vector paths comparing
// a texel (to find the shape) costs about half what drawing a pixel does,
// trimming leaves out about half the pixels, and the lock and the look-up
// cost about what drawing TRIM_LOOKUP_PIXELS does. A shape built at once
// must pay for about 130 bin updates per texel.
inline constexpr std::int64_t TRIM_LOOKUP_PIXELS = 1024;
inline bool rotozoom_trim_pays(const RotozoomPixels& src, std::int64_t area) {
    return area >= static_cast<std::int64_t>(src.width) * src.height + TRIM_LOOKUP_PIXELS;
}
// Rows narrower than TRIM_MIN_WIDTH are a group or two of the widest
// lanes: finding their unkeyed stretches costs more than the pixels it
// leaves out.
inline constexpr std::int32_t TRIM_MIN_WIDTH = 32;
inline bool rotozoom_trim_wide_enough(const RotozoomSetup& call) {
    return call.reach.right - call.reach.left >= TRIM_MIN_WIDTH;
}
inline bool rotozoom_shape_pays_at_once(const RotozoomPixels& src, std::int64_t area) {
    return area >= 512 * static_cast<std::int64_t>(src.width) * src.height;
}

// The target of a call as draw_rotozoom sees it; null pixels when there is
// nothing to draw on (no screen, or a target whose rows are not 32-bit).
RotozoomPixels rotozoom_target(Image* target);

}  // namespace vrell
