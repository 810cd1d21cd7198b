// Where a keyed source's unkeyed texels lie, seen along a few directions, and
// the few sources' shapes kept for drawing them again.
#include <vrell/draw/rotozoom_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace vrell {

namespace {

constexpr double UNITS = 10000.0;  // units per texel, as the walk counts them
constexpr Color KEY = MASK_COLOR & 0x00FFFFFFu;
// Sources with more texels get no shape: keeping their pixels to recognise
// them would cost too much memory.
constexpr std::int64_t MAX_TEXELS = std::int64_t{1} << 20;
// A shape is built from cells of texels, at most CELLS_PER_SIDE a side, so
// that a large source costs no more than a 256 x 256 one.
constexpr std::int32_t CELLS_PER_SIDE = 256;
// Widens every bound for the rounding of the doubles that compute them.
constexpr double SLACK = 1e-6;
constexpr float NONE = std::numeric_limits<float>::infinity();

float round_down(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) > x ? std::nextafter(f, -NONE) : f;
}

float round_up(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) < x ? std::nextafter(f, NONE) : f;
}

// The cells of cell x cell texels that hold an unkeyed texel, as their
// top-left texels.
std::vector<std::pair<std::int32_t, std::int32_t>> unkeyed_cells(const RotozoomPixels& src, std::int32_t cell) {
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    for (std::int32_t y0 = 0; y0 < src.height; y0 += cell)
        for (std::int32_t x0 = 0; x0 < src.width; x0 += cell) {
            bool any = false;
            for (std::int32_t y = y0; y < std::min(y0 + cell, src.height) && !any; ++y) {
                const Color* row = src.pixels + static_cast<std::ptrdiff_t>(y) * src.row_words;
                for (std::int32_t x = x0; x < std::min(x0 + cell, src.width) && !any; ++x)
                    any = (row[x] & 0x00FFFFFFu) != KEY;
            }
            if (any) cells.emplace_back(x0, y0);
        }
    return cells;
}

// A view's direction: cos and sin of its angle.
struct Direction {
    double c, s;
};

// View k's coefficients and its number of bins: across runs over the
// source's box, with a bin to spare on either side.
void set_up_view(UnkeyedView& v, const Direction& d, const RotozoomPixels& src, std::int32_t cell) {
    // across = (-s u + c v) / cell, in bins; its least over the box.
    const double w = src.width, h = src.height;
    const double low = std::min({0.0, -d.s * w, d.c * h, -d.s * w + d.c * h}) / cell;
    const double high = std::max({0.0, -d.s * w, d.c * h, -d.s * w + d.c * h}) / cell;
    v.along_u = d.c / UNITS;
    v.along_v = d.s / UNITS;
    v.across_u = -d.s / (UNITS * cell);
    v.across_v = d.c / (UNITS * cell);
    v.origin = std::floor(low) - 1.0;
    v.bins = static_cast<std::int32_t>(std::floor(high) - v.origin) + 2;
    v.bins_per_texel = 1.0 / cell;
}

// Each bin's least and greatest along of the cells' squares that reach into
// it, in doubles (+-NONE for a bin none reaches). Neighbouring cells mostly
// update the same bins: four sets of bins, taken in turn, keep those updates
// from waiting on one another.
void bin_bounds(const UnkeyedView& v, const Direction& d, std::int32_t cell,
                const std::vector<std::pair<std::int32_t, std::int32_t>>& cells, std::vector<double>& low,
                std::vector<double>& high) {
    constexpr int SETS = 4;
    const auto bins = static_cast<std::size_t>(v.bins);
    low.assign(SETS * bins, NONE);
    high.assign(SETS * bins, -NONE);
    // A cell's square reaches half its extent either way of its centre,
    // along and across alike: (|c| + |s|) * cell / 2.
    const double reach = (std::fabs(d.c) + std::fabs(d.s)) * cell / 2.0 + SLACK;
    const double reach_bins = reach / cell;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [x0, y0] = cells[i];
        double* const set_low = low.data() + (i % SETS) * bins;
        double* const set_high = high.data() + (i % SETS) * bins;
        const double cx = x0 + cell / 2.0, cy = y0 + cell / 2.0;
        const double along = d.c * cx + d.s * cy;
        const double across = (-d.s * cx + d.c * cy) / cell - v.origin;
        // Both ends lie above 0 (the origin is a bin below the box), so
        // truncation is the floor.
        const auto from = static_cast<std::int32_t>(across - reach_bins);
        const auto to = static_cast<std::int32_t>(across + reach_bins);
        for (std::int32_t j = from; j <= to; ++j) {
            set_low[j] = std::min(set_low[j], along - reach);
            set_high[j] = std::max(set_high[j], along + reach);
        }
    }
    for (std::size_t j = 0; j < bins; ++j)
        for (int set = 1; set < SETS; ++set) {
            low[j] = std::min(low[j], low[set * bins + j]);
            high[j] = std::max(high[j], high[set * bins + j]);
        }
}

// Writes a view's runs of bins at at (UNKEYED_RUN_LEVELS * bins of them)
// from its bins' bounds, rounded outward to floats once, and its first and
// last bin that an unkeyed texel reaches into.
void write_runs(UnkeyedView& v, const std::vector<double>& low, const std::vector<double>& high, BinRun* at) {
    v.runs = at;
    const auto run = [&](int level, std::int32_t j) -> BinRun& { return at[UnkeyedView::run_index(level, j)]; };
    // With no unkeyed texel no bin is used: the first lies past the last.
    v.first_bin = v.bins;
    v.last_bin = -1.0;
    for (std::int32_t j = 0; j < v.bins; ++j) {
        run(0, j) = {round_down(low[j]), round_up(high[j])};
        if (low[j] <= high[j]) {
            v.first_bin = std::min(v.first_bin, static_cast<double>(j));
            v.last_bin = j;
        }
    }
    // Each run of 2^k bins is two runs of 2^(k - 1), the second cut short at
    // the last bin.
    for (int level = 1; level < UNKEYED_RUN_LEVELS; ++level) {
        const std::int32_t half = 1 << (level - 1);
        for (std::int32_t j = 0; j < v.bins; ++j) {
            const std::int32_t next = std::min(j + half, v.bins - 1);
            run(level, j) = {std::min(run(level - 1, j).low, run(level - 1, next).low),
                             std::max(run(level - 1, j).high, run(level - 1, next).high)};
        }
    }
}

std::shared_ptr<const UnkeyedShape> build_shape(const RotozoomPixels& src) {
    const std::int32_t side = std::max(src.width, src.height);
    const std::int32_t cell = (side + CELLS_PER_SIDE - 1) / CELLS_PER_SIDE;
    const auto cells = unkeyed_cells(src, cell);
    auto shape = std::make_shared<UnkeyedShape>();
    Direction directions[UNKEYED_VIEWS];
    std::int32_t total = 0;
    for (int k = 0; k < UNKEYED_VIEWS; ++k) {
        const double angle = M_PI * k / UNKEYED_VIEWS;
        directions[k] = {std::cos(angle), std::sin(angle)};
        set_up_view(shape->views[k], directions[k], src, cell);
        total += shape->views[k].bins;
    }
    shape->bounds.assign(UNKEYED_RUN_LEVELS * static_cast<std::size_t>(total), BinRun{});
    std::vector<double> low, high;
    BinRun* at = shape->bounds.data();
    for (int k = 0; k < UNKEYED_VIEWS; ++k) {
        UnkeyedView& v = shape->views[k];
        bin_bounds(v, directions[k], cell, cells, low, high);
        write_runs(v, low, high, at);
        at += UNKEYED_RUN_LEVELS * v.bins;
    }
    return shape;
}

// The shapes kept: the pixels they were built from (packed rows), and for
// pixels seen once only, no shape yet.
struct KeptShape {
    std::int32_t width = 0, height = 0;
    std::vector<Color> pixels;
    std::shared_ptr<const UnkeyedShape> shape;
    std::uint64_t used = 0;
};
constexpr std::size_t KEPT = 4;

struct ShapeCache {
    std::mutex lock;
    KeptShape kept[KEPT];
    std::uint64_t clock = 0;
};

// Never destroyed: a batch drawn while the process ends finds it whole.
ShapeCache& shape_cache() {
    static ShapeCache& k = *new ShapeCache;
    return k;
}

bool same_pixels(const KeptShape& k, const RotozoomPixels& src) {
    if (k.width != src.width || k.height != src.height || k.pixels.empty()) return false;
    const auto row_bytes = static_cast<std::size_t>(src.width) * sizeof(Color);
    for (std::int32_t y = 0; y < src.height; ++y)
        if (std::memcmp(k.pixels.data() + static_cast<std::size_t>(y) * src.width,
                        src.pixels + static_cast<std::ptrdiff_t>(y) * src.row_words, row_bytes) != 0)
            return false;
    return true;
}

void keep_pixels(KeptShape& k, const RotozoomPixels& src) {
    k.width = src.width;
    k.height = src.height;
    k.pixels.resize(static_cast<std::size_t>(src.width) * src.height);
    for (std::int32_t y = 0; y < src.height; ++y)
        std::memcpy(k.pixels.data() + static_cast<std::size_t>(y) * src.width,
                    src.pixels + static_cast<std::ptrdiff_t>(y) * src.row_words,
                    static_cast<std::size_t>(src.width) * sizeof(Color));
}

}  // namespace

std::shared_ptr<const UnkeyedShape> rotozoom_unkeyed_shape(const RotozoomPixels& src, bool pays_at_once) {
    if (src.pixels == nullptr || src.width <= 0 || src.height <= 0 || src.width > 32767 || src.height > 32767 ||
        static_cast<std::int64_t>(src.width) * src.height > MAX_TEXELS)
        return nullptr;
    ShapeCache& k = shape_cache();
    const std::lock_guard<std::mutex> hold(k.lock);
    ++k.clock;
    KeptShape* oldest = &k.kept[0];
    for (KeptShape& kept : k.kept) {
        if (same_pixels(kept, src)) {
            kept.used = k.clock;
            // Seen before unchanged: worth building now.
            if (!kept.shape) kept.shape = build_shape(src);
            return kept.shape;
        }
        if (kept.used < oldest->used) oldest = &kept;
    }
    keep_pixels(*oldest, src);
    oldest->used = k.clock;
    oldest->shape = pays_at_once ? build_shape(src) : nullptr;
    return oldest->shape;
}

std::int32_t rotozoom_unkeyed_direction(const RotozoomSetup& call) {
    // The texel step along a target row, from the corners: the derivative of
    // (u, v) by x, up to a factor (only its direction counts).
    const Corner* c = call.corners;
    const double dy1 = static_cast<double>(c[1].y) - c[0].y, dy3 = static_cast<double>(c[3].y) - c[0].y;
    const double du1 = static_cast<double>(c[1].u) - c[0].u, du3 = static_cast<double>(c[3].u) - c[0].u;
    const double dv1 = static_cast<double>(c[1].v) - c[0].v, dv3 = static_cast<double>(c[3].v) - c[0].v;
    double du = du1 * dy3 - du3 * dy1;
    double dv = dv1 * dy3 - dv3 * dy1;
    // Directions a half turn apart are one view: the step is turned into the
    // upper half plane, at an angle from 0 to pi.
    if (dv < 0.0 || (dv == 0.0 && du < 0.0)) {
        du = -du;
        dv = -dv;
    }
    // Any view gives the same pixels; the nearest only trims the most. So the
    // angle may be off by a little: a polynomial for atan on 0 to 1 (within
    // 1e-5) in place of the library's, which costs more than the rest of
    // the set-up of a call.
    const double along = std::fabs(du);
    const double big = std::max(along, dv);
    if (!(big > 0.0 && big < HUGE_VAL)) return 0;  // no step, or none a number holds: any view does
    const double t = std::min(along, dv) / big;
    const double t2 = t * t;
    double angle = t * (0.9998660 + t2 * (-0.3302995 + t2 * (0.1801410 + t2 * (-0.0851330 + t2 * 0.0208351))));
    if (dv > along) angle = M_PI / 2 - angle;
    if (du < 0.0) angle = M_PI - angle;
    const auto k = static_cast<std::int32_t>(angle * (UNKEYED_VIEWS / M_PI) + 0.5);
    return k % UNKEYED_VIEWS;
}

const UnkeyedView& rotozoom_unkeyed_view(const UnkeyedShape& shape, const RotozoomSetup& call) {
    return shape.views[rotozoom_unkeyed_direction(call)];
}

}  // namespace vrell
