#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include <vrell/draw/bit_cast_internal.h>
#include <vrell/runtime/switch_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <vrell/draw/rotozoom_walk_internal.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vrell {

// Every rounding to single precision below is part of the result. The build
// compiles this file with -ffp-contract=off so that no multiply-add is fused.

namespace {

constexpr double MIN_SCALE = 0.001;
constexpr float BOUND_START = 100000.0f;  // start of the bounds search, and the placement limit
constexpr float STEPWISE_LIMIT = 134217728.0f;  // 2^27: beyond it a single step changes nothing

// The source's pixels; null pixels when its rows are not whole 32-bit rows.
RotozoomPixels source_pixels(const Image* image) {
    const Canvas c = image_canvas(const_cast<Image*>(image));
    // The older 4-byte header's bytes-per-pixel bits are not trusted: its rows
    // are always read as width 32-bit pixels.
    if (image_has_old_layout(image)) return {c.pixels, c.width, c.height, c.width};
    if (!canvas_holds_32bit_rows(c)) return {nullptr, 0, 0, 0};
    return {c.pixels, c.width, c.height, c.pitch / 4};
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
        // The bottom of x's binade: x with its mantissa bits cleared (x is
        // a normal float of at least 16 here).
        const double low = bit_cast<float>(bit_cast<std::uint32_t>(x) & 0xFF800000u);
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

RotozoomPixels rotozoom_source(const Image* image) {
    return image == nullptr ? RotozoomPixels{nullptr, 0, 0, 0} : source_pixels(image);
}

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

const BinadeJumps& rotozoom_binade_jumps() {
    static const BinadeJumps jumps = [] {
        BinadeJumps t;
        for (int e = 4; e <= 26; ++e) {
            const auto even = static_cast<float>(std::ldexp(1.5, e));  // last mantissa bit 0
            const float odd = std::nextafter(even, 0.0f);
            const double d = static_cast<double>(even) - angle_step(even, ROTOZOOM_ANGLE_PERIOD);
            if (d != static_cast<double>(odd) - angle_step(odd, ROTOZOOM_ANGLE_PERIOD) || !(d > 0.0)) {
                t.every_binade = false;
                continue;
            }
            t.amount[127 + e] = d;
            t.per_step[127 + e] = std::nextafter(std::nextafter(1.0 / d, 0.0), 0.0);
        }
        return t;
    }();
    return jumps;
}

void rotozoom_reduce_together(std::span<float> x) {
    const BinadeJumps& t = rotozoom_binade_jumps();
    for (bool more = true; more;) {
        more = false;
        for (float& lane : x) {
            const float v = lane;
            const bool active = static_cast<double>(v) >= ROTOZOOM_ANGLE_PERIOD;
            more = more || active;
            const std::uint32_t bits = bit_cast<std::uint32_t>(v);
            const double low = bit_cast<float>(bits & 0xFF800000u);
            const double room = static_cast<double>(v) - (low + 8.0);
            // Steps from v, v - d, ... all at least low + 8: jumps - 1 is at
            // most room / d. jumps * d and v - jumps * d are exact (whole
            // multiples of v's spacing, well inside a double's precision).
            const std::uint32_t e = bits >> 23;
            const double whole = static_cast<double>(static_cast<std::int64_t>(std::max(room, 0.0) * t.per_step[e]));
            const double jumps = room >= 0.0 ? whole + 1.0 : 0.0;
            const float jumped = static_cast<float>(static_cast<double>(v) - jumps * t.amount[e]);
            const float stepped = angle_step(jumped, ROTOZOOM_ANGLE_PERIOD);
            lane = active ? stepped : v;
        }
    }
}

// Defined in the AVX2 file; nullptr where this build has none.
extern const RotozoomReduceTogether ROTOZOOM_REDUCE_TOGETHER_AVX2;

void rotozoom_reduce_angles(std::span<const float> angles, std::span<float> reduced) {
    constexpr float SIDE_BY_SIDE_FROM = 64.0f;
    constexpr std::size_t MOST = ROTOZOOM_REDUCED_TOGETHER;
    const std::size_t n = std::min(angles.size(), reduced.size());
    if (!rotozoom_binade_jumps().every_binade) {
        for (std::size_t i = 0; i < n; ++i) reduced[i] = rotozoom_reduce_angle(angles[i]);
        return;
    }
    const RotozoomPath path = rotozoom_active_path();
    const RotozoomReduceTogether together = (path == RotozoomPath::avx2 || path == RotozoomPath::avx512) &&
                                                    ROTOZOOM_REDUCE_TOGETHER_AVX2 != nullptr
                                                ? ROTOZOOM_REDUCE_TOGETHER_AVX2
                                                : rotozoom_reduce_together;
    // Angles the side-by-side form takes gather in x, the others are reduced
    // one at a time as they come. Small angles take a step or two, which one
    // at a time is quicker.
    float x[MOST];
    std::size_t at[MOST];
    std::size_t count = 0;
    const auto flush = [&] {
        together(std::span(x, count));
        for (std::size_t k = 0; k < count; ++k) reduced[at[k]] = x[k];
        count = 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const float a = angles[i];
        if (!(a >= SIDE_BY_SIDE_FROM && a <= STEPWISE_LIMIT)) {  // and not NaN
            reduced[i] = rotozoom_reduce_angle(a);
            continue;
        }
        x[count] = a;
        at[count] = i;
        if (++count == MOST) flush();
    }
    if (count > 0) flush();
}

RotozoomPixels rotozoom_target(Image* target) {
    const Canvas c = target_canvas(target);
    if (!canvas_holds_32bit_rows(c)) return {nullptr, 0, 0, 0};
    return {c.pixels, c.width, c.height, c.pitch / 4};
}

bool rotozoom_setup_checks(const RotozoomPixels& dst, std::int32_t x, std::int32_t y, const Image* image,
                           float scale_x, float scale_y, float angle, std::int32_t opacity, RotozoomSetup& out) {
    if (opacity < 1 || opacity > 255) return false;
    if (image == nullptr || dst.pixels == nullptr) return false;
    if (!(scale_x >= MIN_SCALE)) scale_x = static_cast<float>(MIN_SCALE);
    if (!(scale_y >= MIN_SCALE)) scale_y = static_cast<float>(MIN_SCALE);
    if (!std::isfinite(angle)) return false;
    const RotozoomPixels src = source_pixels(image);
    if (src.pixels == nullptr || src.width <= 0 || src.height <= 0) return false;

    const float half_w = static_cast<float>(src.width / 2.0 * scale_x);
    const float half_h = static_cast<float>(src.height / 2.0 * scale_y);
    // No corner, turned or not, lies farther than half_w + half_h from the
    // centre on either axis (rounding adds far less than the margin), so a
    // centre that far outside the target puts every corner outside on the
    // same side, which the placing's bounds reject anyway. Settling that
    // here spares the angle reduction and the turn.
    const double reach = (static_cast<double>(half_w) + half_h) * (1.0 + 0x1p-20) + 1.0;
    if (x + reach < 0.0 || x - reach >= dst.width || y + reach < 0.0 || y - reach >= dst.height) return false;

    const float last_u = static_cast<float>(src.width - 1);
    const float last_v = static_cast<float>(src.height - 1);
    Corner* corners = out.corners;
    corners[0] = {-half_w, -half_h, 0.0f, 0.0f};
    corners[1] = {half_w, -half_h, last_u, 0.0f};
    corners[2] = {half_w, half_h, last_u, last_v};
    corners[3] = {-half_w, half_h, 0.0f, last_v};
    out.src = src;
    return true;
}

namespace {

// The reduced angle of a finite one: most angles lie in the range already.
double reduced(float angle) {
    if (angle >= 0.0f && static_cast<double>(angle) < ROTOZOOM_ANGLE_PERIOD) return angle;
    return rotozoom_reduce_angle(angle);
}

// The corners' turn as they stand before it: symmetric about the centre
// (corner 2 at (w, h), corner 0 at (-w, -h), corner 1 at (w, -h)), so that
// the products cos w, sin h, sin w, cos h give all four. Negating a product
// or a sum is exact, so corner 0 turns to exactly minus corner 2 and corner
// 3 to minus corner 1 (but for the sign of a zero, which placing drops: a
// whole centre is added to it).
void turn_corners(Corner (&corners)[4], double cos_a, double sin_a) {
    const double w = corners[2].x;
    const double h = corners[2].y;
    const double cos_w = cos_a * w;
    const double sin_h = sin_a * h;
    const double sin_w = sin_a * w;
    const double cos_h = cos_a * h;
    const auto x2 = static_cast<float>(cos_w - sin_h);
    const auto y2 = static_cast<float>(sin_w + cos_h);
    const auto x1 = static_cast<float>(cos_w + sin_h);
    const auto y1 = static_cast<float>(sin_w - cos_h);
    corners[0].x = -x2;
    corners[0].y = -y2;
    corners[1].x = x1;
    corners[1].y = y1;
    corners[2].x = x2;
    corners[2].y = y2;
    corners[3].x = -x1;
    corners[3].y = -y1;
}

// floor(offset + centre), when it lies strictly within BOUND_START of 0
// (else false: also for NaN).
bool place_coordinate(float& coordinate, std::int32_t centre) {
    const double v = static_cast<double>(coordinate) + centre;
    if (!(v >= 1.0 - BOUND_START && v < BOUND_START)) return false;
    const auto whole = static_cast<std::int32_t>(v);  // toward zero
    coordinate = static_cast<float>(whole - (static_cast<double>(whole) > v));
    return true;
}

}  // namespace

bool rotozoom_setup_place(const RotozoomPixels& dst, std::int32_t x, std::int32_t y, float angle,
                          std::int32_t transparent, std::int32_t opacity, RotozoomSetup& out,
                          const float* reduced_angle) {
    Corner (&corners)[4] = out.corners;
    if (angle != 0.0f) {
        // Sprites drawn together often share an angle (a ring of them turned
        // by one clock reading): the last angle's turn is kept.
        struct Turn {
            float angle = 0.0f;  // never looked up: angle 0 does not turn
            double cos_a = 1.0, sin_a = 0.0;
        };
        static thread_local Turn last;
        if (angle != last.angle) {
            const double a = reduced_angle != nullptr ? *reduced_angle : reduced(angle);
            last.angle = angle;
            last.cos_a = std::cos(a);
            last.sin_a = std::sin(a);
        }
        turn_corners(corners, last.cos_a, last.sin_a);
    }

    // The corners' whole columns and rows, and their bounds. Every one lies
    // within BOUND_START of 0, so the bounds' start values never win; among
    // corners that share the least row the first is the top corner.
    for (Corner& c : corners)
        if (!place_coordinate(c.x, x) || !place_coordinate(c.y, y)) return false;
    float top = corners[0].y;
    float bottom = top;
    float left = corners[0].x;
    float right = left;
    std::int32_t top_corner = 0;
    for (int i = 1; i < 4; ++i) {
        const Corner& c = corners[i];
        if (c.y < top) {
            top = c.y;
            top_corner = i;
        }
        bottom = std::max(bottom, c.y);
        left = std::min(left, c.x);
        right = std::max(right, c.x);
    }
    if (top == bottom || top >= dst.height || bottom < 0.0f || left == right || left >= dst.width || right < 0.0f)
        return false;
    out.top = static_cast<std::int32_t>(top);
    out.bottom = static_cast<std::int32_t>(bottom);
    out.left = static_cast<std::int32_t>(left);
    out.right = static_cast<std::int32_t>(right);
    out.top_corner = top_corner;
    out.reach = {std::max(out.left, 0), std::max(out.top, 0), std::min(out.right, dst.width),
                 std::min(out.bottom, dst.height)};
    out.opacity = static_cast<std::uint32_t>(opacity);
    out.keyed = transparent != 0;
    out.view = nullptr;
    return true;
}

bool rotozoom_setup(const RotozoomPixels& dst, std::int32_t x, std::int32_t y, const Image* image, float scale_x,
                    float scale_y, float angle, std::int32_t transparent, std::int32_t opacity, RotozoomSetup& out) {
    return rotozoom_setup_checks(dst, x, y, image, scale_x, scale_y, angle, opacity, out) &&
           rotozoom_setup_place(dst, x, y, angle, transparent, opacity, out, nullptr);
}

// ---- the paths ---------------------------------------------------------------

// Defined in their own files, built with their own instruction sets; nullptr
// where this build has no such file.
extern const RotozoomRows ROTOZOOM_ROWS_SSE4;
extern const RotozoomRows ROTOZOOM_ROWS_AVX2;
extern const RotozoomRows ROTOZOOM_ROWS_AVX512;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_SSE4;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_AVX2;
extern const RotozoomSpanDrawing ROTOZOOM_SPAN_DRAWING_AVX512;
extern const RotozoomRowSetUp ROTOZOOM_ROW_SET_UP_AVX2;
extern const RotozoomRowSetUp ROTOZOOM_ROW_SET_UP_AVX512;

namespace {

void plain_rows(const RotozoomPixels& dst, const RotozoomSetup& call, std::int32_t first, std::int32_t last) {
    walk_rows<PlainSpans>(dst, call, first, last);
}

#if defined(__x86_64__) || defined(__i386__)
// AVX-512 needs the CPU's F, BW and VL parts and a system that saves the
// mask and the upper vector registers on a switch (XCR0 bits 1, 2, 5, 6, 7).
bool os_saves_avx512_state() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned STATE = 0xE6;
    return (low & STATE) == STATE;
}

// Asked once: cpuid and xgetbv trap to a virtual machine's host, several
// microseconds each time.
bool cpu_has_avx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && os_saves_avx512_state();
    return has;
}
#endif

bool cpu_has(RotozoomPath path) {
#if defined(__x86_64__) || defined(__i386__)
    switch (path) {
    case RotozoomPath::scalar: return true;
    case RotozoomPath::sse4: return __builtin_cpu_supports("sse4.1");
    case RotozoomPath::avx2: return __builtin_cpu_supports("avx2");
    case RotozoomPath::avx512: return cpu_has_avx512();
    }
    return false;
#elif defined(__wasm_simd128__)
    // SIMD128 takes the SSE4.1 intrinsics, and a module that uses it loads
    // only where the engine has it.
    return path == RotozoomPath::scalar || path == RotozoomPath::sse4;
#else
    return path == RotozoomPath::scalar;
#endif
}

// The plainest path at or below the one asked for that this build and CPU have.
RotozoomPath available_at_most(RotozoomPath path) {
    for (int p = static_cast<int>(path); p > 0; --p)
        if (rotozoom_rows(static_cast<RotozoomPath>(p)) != nullptr) return static_cast<RotozoomPath>(p);
    return RotozoomPath::scalar;
}

RotozoomPath path_from_environment() {
    const RotozoomPath best = available_at_most(RotozoomPath::avx512);
    const char* name = std::getenv("VRELL_SIMD");
    if (name == nullptr) return best;
    std::string names;
    for (int p = 0; p < ROTOZOOM_PATH_COUNT; ++p) {
        const char* known = rotozoom_path_name(static_cast<RotozoomPath>(p));
        if (std::strcmp(name, known) == 0) return available_at_most(static_cast<RotozoomPath>(p));
        names.append(p == 0 ? "" : ", ").append(known);
    }
    switch_report("VRELL_SIMD", name, "is not one of " + names,
                  std::string(rotozoom_path_name(best)) + " (the best the CPU has)");
    return best;
}

struct ActivePath {
    RotozoomPath path;
    RotozoomRows rows;
};

ActivePath& active() {
    static ActivePath a = [] {
        const RotozoomPath p = path_from_environment();
        return ActivePath{p, rotozoom_rows(p)};
    }();
    return a;
}

}  // namespace

const char* rotozoom_path_name(RotozoomPath path) {
    switch (path) {
    case RotozoomPath::scalar: return "scalar";
    case RotozoomPath::sse4: return "sse4";
    case RotozoomPath::avx2: return "avx2";
    case RotozoomPath::avx512: return "avx512";
    }
    return "?";
}

RotozoomRows rotozoom_rows(RotozoomPath path) {
    if (!cpu_has(path)) return nullptr;
    switch (path) {
    case RotozoomPath::scalar: return plain_rows;
    case RotozoomPath::sse4: return ROTOZOOM_ROWS_SSE4;
    case RotozoomPath::avx2: return ROTOZOOM_ROWS_AVX2;
    case RotozoomPath::avx512: return ROTOZOOM_ROWS_AVX512;
    }
    return nullptr;
}

RotozoomSpanDrawing rotozoom_span_drawing(RotozoomPath path) {
    if (rotozoom_rows(path) == nullptr) return nullptr;
    switch (path) {
    case RotozoomPath::scalar: return nullptr;
    case RotozoomPath::sse4: return ROTOZOOM_SPAN_DRAWING_SSE4;
    case RotozoomPath::avx2: return ROTOZOOM_SPAN_DRAWING_AVX2;
    case RotozoomPath::avx512: return ROTOZOOM_SPAN_DRAWING_AVX512;
    }
    return nullptr;
}

RotozoomRowSetUp rotozoom_row_set_up(RotozoomPath path) {
    if (rotozoom_rows(path) == nullptr) return nullptr;
    switch (path) {
    case RotozoomPath::scalar:
    case RotozoomPath::sse4: return nullptr;
    case RotozoomPath::avx2: return ROTOZOOM_ROW_SET_UP_AVX2;
    case RotozoomPath::avx512: return ROTOZOOM_ROW_SET_UP_AVX512;
    }
    return nullptr;
}

RotozoomPath rotozoom_active_path() { return active().path; }

RotozoomPath rotozoom_use_path(RotozoomPath path) {
    const RotozoomPath p = available_at_most(path);
    active() = {p, rotozoom_rows(p)};
    return p;
}

bool rotozoom_blocks_overlap(const RotozoomPixels& a, const RotozoomPixels& b) {
    const auto bytes = [](const RotozoomPixels& p) {
        return static_cast<std::size_t>(p.height) * static_cast<std::size_t>(p.row_words) * sizeof(Color);
    };
    const auto* a_begin = reinterpret_cast<const unsigned char*>(a.pixels);
    const auto* b_begin = reinterpret_cast<const unsigned char*>(b.pixels);
    return a_begin < b_begin + bytes(b) && b_begin < a_begin + bytes(a);
}

void draw_rotozoom(Image* target, std::int32_t x, std::int32_t y, const Image* image, float scale_x,
                   float scale_y, float angle, std::int32_t transparent, std::int32_t opacity) {
    if (opacity < 1 || opacity > 255 || image == nullptr) return;
    const RotozoomPixels dst = rotozoom_target(target);
    RotozoomSetup call;
    if (!rotozoom_setup(dst, x, y, image, scale_x, scale_y, angle, transparent, opacity, call)) return;
    // A source inside the target is read as the pixels drawn before left it,
    // row by row and pixel by pixel: only the plain walk keeps that order.
    if (rotozoom_blocks_overlap(dst, call.src)) return plain_rows(dst, call, 0, dst.height);
    std::shared_ptr<const UnkeyedShape> shape;
    if (call.keyed && active().path != RotozoomPath::scalar && rotozoom_trim_wide_enough(call)) {
        const std::int64_t area = call.reach.area();
        if (rotozoom_trim_pays(call.src, area))
            shape = rotozoom_unkeyed_shape(call.src, rotozoom_shape_pays_at_once(call.src, area));
        if (shape) call.view = &rotozoom_unkeyed_view(*shape, call);
    }
    active().rows(dst, call, 0, dst.height);
}

}  // namespace vrell
