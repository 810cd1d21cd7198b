// draw_rotozoom on the demo's own workloads, beside the libraries a user
// would otherwise pick, all in one binary and one run:
//   W1  the ring-burst steady state: 50 rings of 65 sprites, radii 4, 20, ...
//       788 about (400, 300), scale 56.57 / width, opacity 100, colour key on;
//   W2  the large sprite: scale 141.42 / width, opacity 255, colour key on,
//       across 64 angles per iteration.
// Ours runs on each of its paths (plain, SSE4.1, AVX2, AVX-512; those the CPU lacks
// are skipped) and as one batch on 1, 2 and 4 threads; beside it, a plain
// read-modify-write blend over the very spans the plain path walks, and over
// the stretches of them the vector paths walk once keyed ends are left out
// (trimmed_share: their pixels as a share of all), without any texel
// addressing, shows the floor that memory traffic and the blend set.
// Every picture goes to an 800 x 600 opaque target. The peers draw the same
// pictures their own way: SDL2_gfx rotozoomSurfaceXY without smoothing then a
// colour-keyed, alpha-modulated SDL_BlitSurface; pixman a nearest-filtered
// affine OVER with a constant-alpha mask; cairo a nearest-filtered
// paint_with_alpha. At the end the run prints each peer's time as a ratio to
// ours.
#include <SDL2/SDL.h>
#include <SDL2/SDL2_rotozoom.h>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <immintrin.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/median_times.h"
#include "bench/ring_scene.h"
#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include <vrell/draw/rotozoom_simd_internal.h>
#include <vrell/draw/rotozoom_walk_internal.h>

using namespace vrell;

namespace {

// Draws the same lists of sprites through several libraries and compares the times. The sprite is
// loaded once and cached, then copied into the form each library needs; the workloads are cached
// likewise and picked by the first benchmark argument. The span recorder runs the real row walker
// without drawing, and its output feeds both the memory floor and the pixel counters. Results pass
// through RatioReporter, which keeps one time per benchmark name and prints the comparisons at the
// end, so its lookups depend on the function names and argument order used at registration.
constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr Color BACKGROUND = 0xFF8888FFu;
constexpr double RING_SPRITE_SIZE = 56.5685424949238;
constexpr double LARGE_SPRITE_SIZE = 141.4213562373095;
constexpr int W2_ANGLES = 64;

// The sprite as 32-bit pixels 0xAARRGGBB, transparent texels MASK_COLOR.
struct SpritePixels {
    // Rows are packed without padding, so texel (x, y) is at y * width + x. An empty vector means
    // that loading failed.
    int width = 0, height = 0;
    std::vector<Color> pixels;
};

// The project's sprite, or, without it, an orb on the mask colour drawn the
// same way (a bright disc with a darker rim inside a 128 x 128 square).
SpritePixels load_sprite() {
    SpritePixels s;
    const std::string path = std::string(VRELL_SOURCE_DIR) + "/intensity.bmp";
    // A failed load or conversion leaves the vector empty and falls through to the drawn orb; the
    // loaded surface is released even when the conversion fails.
    if (SDL_Surface* loaded = SDL_LoadBMP(path.c_str())) {
        if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0)) {
            s.width = argb->w;
            s.height = argb->h;
            for (int y = 0; y < argb->h; ++y) {
                // The pitch counts bytes and may exceed width * 4, so each row is found through a
                // byte pointer before the cast.
                const Color* row = reinterpret_cast<const Color*>(static_cast<const unsigned char*>(argb->pixels) +
                                                                  y * argb->pitch);
                // The key test ignores the alpha byte. Texels that don't match get alpha 255, so
                // the sprite is either fully opaque or keyed.
                for (int x = 0; x < argb->w; ++x) s.pixels.push_back((row[x] & 0x00FFFFFFu) == 0xFF00FFu ? MASK_COLOR : row[x] | 0xFF000000u);
            }
            SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(loaded);
    }
    if (!s.pixels.empty()) return s;
    std::fprintf(stderr, "bench_rotozoom: %s not found, drawing a stand-in sprite\n", path.c_str());
    s.width = s.height = 128;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Distance from the centre in units of the 60-pixel disc radius. The four middle
            // texels have d of about 0.012 and level 253; just inside the rim the level falls to
            // 102. From d = 1 outwards the texel is keyed.
            const double d = std::hypot(x - 63.5, y - 63.5) / 60.0;
            const std::uint32_t level = d < 1.0 ? static_cast<std::uint32_t>(255.0 * (1.0 - 0.6 * d)) : 0;
            s.pixels.push_back(d < 1.0 ? color_argb(255, level, level * 3 / 4, level / 3) : MASK_COLOR);
        }
    return s;
}

const SpritePixels& sprite() {
    static const SpritePixels s = load_sprite();
    return s;
}

// All 64 sprites share one centre and differ in angle alone: 2000.0 to 2006.3 radians in steps of
// 0.1, slightly more than a full turn of 6.283, so shallow and steep row walks both occur.
std::vector<Sprite> large_sprites() {
    std::vector<Sprite> out;
    for (int i = 0; i < W2_ANGLES; ++i) out.push_back({400, 300, static_cast<float>(2000.0 + 0.1 * i)});
    return out;
}

struct Workload {
    std::vector<Sprite> sprites;
    double size;  // target width of the sprite, before rotation
    std::int32_t opacity;
};

// Any value other than 1 selects the second workload here, but frame_spans indexes an array with
// which - 1, so callers must pass 1 or 2.
const Workload& workload(int which) {
    static const Workload w1{ring_sprites(), RING_SPRITE_SIZE, 100};
    static const Workload w2{large_sprites(), LARGE_SPRITE_SIZE, 255};
    return which == 1 ? w1 : w2;
}

// ---- ours -------------------------------------------------------------------

struct OwnedImage {
    // Header and pixels share one allocation, which a single free releases; copying is deleted
    // because two owners would free it twice.
    Image* image = nullptr;
    explicit OwnedImage(int w, int h, Color fill) {
        // Rounds the row size up to a multiple of 16 bytes: a width of 130 needs 520 bytes and
        // gets 528, while 800 gives 3200 unchanged. The fill below covers the padding as well.
        const int pitch = (w * 4 + 15) & ~15;
        image = static_cast<Image*>(std::calloc(1, sizeof(Image) + static_cast<std::size_t>(h) * pitch));
        image->type = IMAGE_TYPE;
        image->bpp = 4;
        image->width = w;
        image->height = h;
        image->pitch = pitch;
        std::fill(image_pixels(image), image_pixels(image) + h * (pitch / 4), fill);
    }
    ~OwnedImage() { std::free(image); }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
};

// The image is created and filled on the first call and the same pointer is returned afterwards.
// Texels are copied one by one through image_pixel because the image's rows may be padded while
// the source rows are packed.
const Image* vrell_sprite() {
    static OwnedImage image(sprite().width, sprite().height, 0);
    static const bool filled = [] {
        for (int y = 0; y < sprite().height; ++y)
            for (int x = 0; x < sprite().width; ++x)
                image_pixel(image.image, x, y) = sprite().pixels[static_cast<std::size_t>(y * sprite().width + x)];
        return true;
    }();
    (void)filled;
    return image.image;
}

void draw_vrell(Image* target, const Workload& w) {
    // The scale comes from the width and serves both axes. For a 128-pixel sprite it is about
    // 0.442 in the first workload and 1.105 in the second.
    const float scale = static_cast<float>(w.size / sprite().width);
    for (const Sprite& s : w.sprites) draw_rotozoom(target, s.x, s.y, vrell_sprite(), scale, scale, s.angle, -1, w.opacity);
}

// Pixels one frame of a workload writes: each sprite drawn alone at opacity
// 255 onto a sentinel no texel equals, counted around its centre.
double pixels_per_frame(const Workload& w) {
    OwnedImage target(WIDTH, HEIGHT, 0x00000000u);
    const float scale = static_cast<float>(w.size / sprite().width);
    // The half-width of the counting window is more than enough for any turn: in the first
    // workload it is 58, while the corners of the turned square lie about 40 pixels from the
    // centre.
    const int reach = static_cast<int>(w.size) + 2;
    double count = 0;
    for (const Sprite& s : w.sprites) {
        draw_rotozoom(target.image, s.x, s.y, vrell_sprite(), scale, scale, s.angle, -1, 255);
        // Clamping to the target leaves an empty range for a sprite that lies wholly outside,
        // which then adds nothing.
        for (int y = std::max(0, s.y - reach); y < std::min(HEIGHT, s.y + reach); ++y)
            for (int x = std::max(0, s.x - reach); x < std::min(WIDTH, s.x + reach); ++x) {
                Color& p = image_pixel(target.image, x, y);
                if (p != 0x00000000u) ++count;
                // Putting the sentinel back leaves a blank target for the next sprite, so a pixel
                // covered by several sprites counts once for each of them.
                p = 0;
            }
    }
    return count;
}

// The spans one frame of a workload walks, as (row, first column, end).
struct Span {
    // The right end is exclusive, so right - left is the number of pixels.
    std::int32_t row, left, right;
};
std::vector<Span>* recording = nullptr;
std::vector<RowSpan>* recording_set_up = nullptr;
const Color* recording_base = nullptr;

template <bool KEYED, bool COPY_TEXELS>
struct RecordSpan {
    static void draw_run(const LinearRun& run, const DrawnCall&) {
        recording->push_back({static_cast<std::int32_t>((run.row - recording_base) / WIDTH), run.from, run.to});
    }
    static void draw_spans(RowSpan* spans, int n, const DrawnCall& call) {
        for (int i = 0; i < n; ++i) {
            draw_run(spans[i].run, call);
            recording_set_up->push_back(spans[i]);
        }
    }
};

// trimmed: as the vector paths walk them in a batch, keyed ends left out.
// Also as set up, on a target of their own.
struct FrameSpans {
    std::vector<Span> spans;
    std::vector<RowSpan> set_up;
    std::vector<Color> pixels = std::vector<Color>(WIDTH * HEIGHT, BACKGROUND);
};

const FrameSpans& frame_record(int which, bool trimmed) {
    static FrameSpans records[2][2];
    FrameSpans& out = records[which - 1][trimmed];
    if (!out.spans.empty()) return out;
    const Image* image = vrell_sprite();
    const std::shared_ptr<const UnkeyedShape> shape =
        trimmed ? rotozoom_unkeyed_shape({const_cast<Color*>(image_pixels(image)), image->width, image->height,
                                          image->pitch / 4}, true)
                : nullptr;
    const Workload& w = workload(which);
    std::vector<Color>& pixels = out.pixels;
    const RotozoomPixels dst{pixels.data(), WIDTH, HEIGHT, WIDTH};
    const float scale = static_cast<float>(w.size / sprite().width);
    recording = &out.spans;
    recording_set_up = &out.set_up;
    recording_base = pixels.data();
    for (const Sprite& s : w.sprites) {
        RotozoomSetup call;
        if (!rotozoom_setup(dst, s.x, s.y, vrell_sprite(), scale, scale, s.angle, -1, w.opacity, call)) continue;
        if (shape) call.view = &rotozoom_unkeyed_view(*shape, call);
        walk_rows<RecordSpan, TrimmingRows<8>>(dst, call, 0, HEIGHT);
    }
    recording = nullptr;
    recording_set_up = nullptr;
    return out;
}

const std::vector<Span>& frame_spans(int which, bool trimmed = false) { return frame_record(which, trimmed).spans; }

// Sums span lengths without merging overlaps, so the total may exceed the number of pixels on the
// screen.
double pixels_iterated(int which, bool trimmed = false) {
    double count = 0;
    for (const Span& s : frame_spans(which, trimmed)) count += s.right - s.left;
    return count;
}

// Called after the timed loop, because counting draws every sprite again and may also record
// spans. The totals for one frame are multiplied by the iterations, and the rate flag divides them
// by the measured time. Written pixels leave out keyed texels, whereas iterated pixels include
// them.
void report_pixels(benchmark::State& state, int which) {
    const Workload& w = workload(which);
    const double written = pixels_per_frame(w);
    const double iterated = pixels_iterated(which);
    const double frames = static_cast<double>(state.iterations());
    state.counters["written_per_s"] = benchmark::Counter(written * frames, benchmark::Counter::kIsRate);
    state.counters["iterated_per_s"] = benchmark::Counter(iterated * frames, benchmark::Counter::kIsRate);
    state.counters["trimmed_share"] = pixels_iterated(which, true) / iterated;
}

// One sprite at a time with draw_rotozoom, on the path given as the second
// argument.
void BM_vrell(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const auto path = static_cast<RotozoomPath>(state.range(1));
    // A null row function means the path cannot run here. The test comes before the switch, so a
    // skipped run leaves the active path as it was.
    if (rotozoom_rows(path) == nullptr) {
        state.SkipWithError("this CPU lacks the path");
        return;
    }
    const RotozoomPath before = rotozoom_active_path();
    rotozoom_use_path(path);
    const Workload& w = workload(which);
    OwnedImage target(WIDTH, HEIGHT, BACKGROUND);
    for (auto _ : state) {
        draw_vrell(target.image, w);
        benchmark::ClobberMemory();
    }
    // The path is a setting shared by all drawing, so the previous one is put back before
    // report_pixels draws and before the next benchmark starts.
    rotozoom_use_path(before);
    report_pixels(state, which);
}

// The whole frame as one batch on the number of threads given second.
void BM_vrell_batch(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    rotozoom_set_threads(static_cast<int>(state.range(1)));
    const Workload& w = workload(which);
    const float scale = static_cast<float>(w.size / sprite().width);
    // The call list is built once, outside the timing; an iteration covers what
    // draw_rotozoom_batch does with it, including any set-up per sprite.
    std::vector<RotozoomCall> calls;
    for (const Sprite& s : w.sprites) calls.push_back({s.x, s.y, vrell_sprite(), scale, scale, s.angle, -1, w.opacity});
    OwnedImage target(WIDTH, HEIGHT, BACKGROUND);
    for (auto _ : state) {
        draw_rotozoom_batch(target.image, calls);
        benchmark::ClobberMemory();
    }
    // The thread count outlasts this function, so it is set to 0 again rather than carried into
    // later benchmarks.
    rotozoom_set_threads(0);
    report_pixels(state, which);
}

// ---- the batch on threads ---------------------------------------------------

// The small batches beside W1 and W2: count sprites spread over the target
// on a grid, either the sprite at scale 0.1 (S) or an 8 x 8 source at scale
// 1 (E), colour key on, opacity 100.
std::vector<RotozoomCall> grid_calls(int count, const Image* image, float scale) {
    std::vector<RotozoomCall> calls;
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    for (int i = 0; i < count; ++i) {
        const int x = (i % side) * WIDTH / side + WIDTH / (2 * side);
        const int y = (i / side) * HEIGHT / side + HEIGHT / (2 * side);
        calls.push_back({x, y, image, scale, scale, static_cast<float>(0.3 + 0.1 * i), -1, 100});
    }
    return calls;
}

const Image* small_source() {
    static OwnedImage image(8, 8, 0xFF40A0E0u);
    return image.image;
}

// Batch loads: 1 W1, 2 W2, then count sprites at scale 0.1 (count) or of
// the 8 x 8 source (1000 + count).
std::vector<RotozoomCall> batch_calls(int load) {
    if (load >= 1000) return grid_calls(load - 1000, small_source(), 1.0f);
    if (load > 2) return grid_calls(load, vrell_sprite(), 0.1f);
    const Workload& w = workload(load);
    const float scale = static_cast<float>(w.size / sprite().width);
    std::vector<RotozoomCall> calls;
    for (const Sprite& s : w.sprites) calls.push_back({s.x, s.y, vrell_sprite(), scale, scale, s.angle, -1, w.opacity});
    return calls;
}

// A batch load on the number of threads given second; 0 is the default,
// the cores the process may run on (so this is the one to run under a
// taskset mask). Third: 1 lets the workers fall asleep before each batch,
// as between the frames of a program; 0 draws batch after batch.
void BM_batch_threads(benchmark::State& state) {
    const std::vector<RotozoomCall> calls = batch_calls(static_cast<int>(state.range(0)));
    rotozoom_set_threads(static_cast<int>(state.range(1)));
    const bool asleep = state.range(2) != 0;
    state.counters["threads"] = rotozoom_threads();
    OwnedImage target(WIDTH, HEIGHT, BACKGROUND);
    for (auto _ : state) {
        if (asleep) std::this_thread::sleep_for(std::chrono::microseconds(300));
        const auto start = std::chrono::steady_clock::now();
        draw_rotozoom_batch(target.image, calls);
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    rotozoom_set_threads(0);
}

// The floor: the blend of one fixed colour onto an opaque pixel over every
// pixel of the same spans, read and written back, with no texel to find and
// nothing to select, 8 pixels at a time in AVX2 (16-bit lanes, as ours).
Color blend_onto_opaque(Color d, Color s, std::uint32_t a) {
    // Two channels share one multiplication. The weights add up to 256, so a channel reaches at
    // most 255 * 256 = 65280 and cannot carry into its neighbour. Green is masked apart, which
    // also drops the overflowing alpha product. With a = 100, 0xFF8888FF under 0xFF336699 gives
    // red (136 * 156 + 51 * 100) >> 8 = 102, green 122 and blue 215: 0xFF667AD7.
    const std::uint32_t rb = ((d & 0x00FF00FFu) * (256 - a) + (s & 0x00FF00FFu) * a) & 0xFF00FF00u;
    const std::uint32_t g = ((d & 0xFF00FF00u) * (256 - a) + (s & 0xFF00FF00u) * a) & 0x00FF0000u;
    return ((rb | g) >> 8) | 0xFF000000u;
}

// The target attribute compiles this one function for AVX2 whatever the build flags are, so the
// caller must check the CPU first.
[[gnu::target("avx2")]] void floor_spans_avx2(const std::vector<Span>& spans, Color* pixels, Color s, std::uint32_t a) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i src = _mm256_set1_epi32(static_cast<int>(s));
    const __m256i keep = _mm256_set1_epi16(static_cast<short>(256 - a));
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(a));
    // The colour is constant, so its product with the weight is computed once and the loop
    // multiplies only the destination.
    const __m256i src_lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(src, zero), alpha);
    const __m256i src_hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(src, zero), alpha);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (const Span& span : spans) {
        Color* row = pixels + static_cast<std::size_t>(span.row) * WIDTH;
        std::int32_t c = span.left;
        for (; c + 8 <= span.right; c += 8) {
            __m256i* p = reinterpret_cast<__m256i*>(row + c);
            const __m256i d = _mm256_loadu_si256(p);
            // Sums reach 65280, beyond a signed 16-bit value, so the shift has to be the logical
            // one. Unpacking and packing both work within 128-bit halves, which brings the pixels
            // back in their original order.
            const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep), src_lo), 8);
            const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep), src_hi), 8);
            _mm256_storeu_si256(p, _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
        }
        // Finishes what is left after the groups of eight with the same arithmetic: a span of 20
        // pixels takes two vector steps and four single ones.
        for (; c < span.right; ++c) row[c] = blend_onto_opaque(row[c], s, a);
    }
}

void BM_rmw_floor(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    // Fetched before the loop, so the recording on first use is not timed. At opacity 255 the
    // floor still reads and blends the destination instead of storing the colour directly.
    const std::vector<Span>& spans = frame_spans(which, state.range(1) != 0);
    const std::uint32_t opacity = static_cast<std::uint32_t>(workload(which).opacity);
    std::vector<Color> pixels(WIDTH * HEIGHT, BACKGROUND);
    const bool avx2 = __builtin_cpu_supports("avx2");
    for (auto _ : state) {
        if (avx2) {
            floor_spans_avx2(spans, pixels.data(), 0xFF336699u, opacity);
        } else {
            for (const Span& span : spans) {
                Color* row = pixels.data() + static_cast<std::size_t>(span.row) * WIDTH;
                for (std::int32_t c = span.left; c < span.right; ++c) row[c] = blend_onto_opaque(row[c], 0xFF336699u, opacity);
            }
        }
        benchmark::ClobberMemory();
    }
    report_pixels(state, which);
}

// The floor of fetch, key, blend and store: each path's own span loop over
// the frame's trimmed spans, every one the walk gives (those that are not
// linear as a whole drawn as the path draws them), their set-up (outline
// walk, row set-up, trim) done beforehand, onto the opaque target.
void BM_span_floor(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const auto path = static_cast<RotozoomPath>(state.range(1));
    const RotozoomSpanDrawing draw = rotozoom_span_drawing(path);
    if (draw == nullptr) {
        state.SkipWithError("this CPU lacks the path");
        return;
    }
    FrameSpans& record = const_cast<FrameSpans&>(frame_record(which, true));
    std::fill(record.pixels.begin(), record.pixels.end(), BACKGROUND);
    // Drawing may rewrite a span's linear fields from its walk, the same
    // each time.
    std::vector<RowSpan>& spans = record.set_up;
    const Image* image = vrell_sprite();
    const RotozoomPixels src{const_cast<Color*>(image_pixels(image)), image->width, image->height, image->pitch / 4};
    const auto opacity = static_cast<std::uint32_t>(workload(which).opacity);
    for (auto _ : state) {
        draw(spans.data(), static_cast<int>(spans.size()), src, WIDTH, opacity, true);
        benchmark::ClobberMemory();
    }
    report_pixels(state, which);
}

// ---- 8 x 8 sprites: what a call costs --------------------------------------

// SMALL_CALLS calls of a keyed 8 x 8 source at opacity 100, turned and
// placed all over the target.
constexpr int SMALL_CALLS = 4096;

const std::vector<RotozoomCall>& small_calls() {
    static OwnedImage source(8, 8, 0xFF4080C0u);
    static const std::vector<RotozoomCall> calls = [] {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if ((x - 3.5) * (x - 3.5) + (y - 3.5) * (y - 3.5) > 16.0) image_pixel(source.image, x, y) = MASK_COLOR;
        std::vector<RotozoomCall> c;
        for (int i = 0; i < SMALL_CALLS; ++i)
            c.push_back({(i * 37) % WIDTH, (i * 91) % HEIGHT, source.image, 1.0f + 0.25f * (i % 3),
                         1.0f + 0.25f * (i % 3), 0.01f * static_cast<float>(i), -1, 100});
        return c;
    }();
    return calls;
}

void BM_small_one_by_one(benchmark::State& state) {
    OwnedImage target(WIDTH, HEIGHT, BACKGROUND);
    for (auto _ : state) {
        for (const RotozoomCall& c : small_calls())
            draw_rotozoom(target.image, c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.transparent, c.opacity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SMALL_CALLS);
}

void BM_small_batch(benchmark::State& state) {
    rotozoom_set_threads(1);
    OwnedImage target(WIDTH, HEIGHT, BACKGROUND);
    for (auto _ : state) {
        draw_rotozoom_batch(target.image, small_calls());
        benchmark::ClobberMemory();
    }
    rotozoom_set_threads(0);
    state.SetItemsProcessed(state.iterations() * SMALL_CALLS);
}

// ---- SDL2_gfx -----------------------------------------------------------------

SDL_Surface* sdl_sprite() {
    // Created once and kept for the life of the process. Rows are copied separately because SDL
    // chooses the pitch, which may be larger than the packed source row.
    static SDL_Surface* surface = [] {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, sprite().width, sprite().height, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < s->h; ++y)
            std::memcpy(static_cast<unsigned char*>(s->pixels) + y * s->pitch, &sprite().pixels[static_cast<std::size_t>(y * s->w)],
                        static_cast<std::size_t>(s->w) * 4);
        return s;
    }();
    return surface;
}

void BM_sdl2_gfx(benchmark::State& state) {
    const Workload& w = workload(static_cast<int>(state.range(0)));
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(target, nullptr, BACKGROUND);
    const double zoom = w.size / sprite().width;
    for (auto _ : state) {
        for (const Sprite& s : w.sprites) {
            // SDL2_gfx turns counter-clockwise, in degrees.
            SDL_Surface* turned = rotozoomSurfaceXY(sdl_sprite(), -s.angle * 180.0 / M_PI, zoom, zoom, SMOOTHING_OFF);
            SDL_SetColorKey(turned, SDL_TRUE, SDL_MapRGB(turned->format, 255, 0, 255));
            // The alpha modulation takes effect through the blend mode, so both are set on each
            // new surface.
            SDL_SetSurfaceBlendMode(turned, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(turned, static_cast<Uint8>(w.opacity));
            // The turned surface grows with the angle, so its own size is halved to keep the
            // sprite centred on (s.x, s.y).
            SDL_Rect at{s.x - turned->w / 2, s.y - turned->h / 2, turned->w, turned->h};
            SDL_BlitSurface(turned, nullptr, target, &at);
            SDL_FreeSurface(turned);
        }
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(target);
}

// ---- pixman and cairo: premultiplied sprite, mask colour made transparent ----

std::vector<std::uint32_t>& premultiplied_sprite() {
    // Alpha is either 0 or 255 here, so premultiplying leaves opaque colours unchanged and turns
    // keyed texels into plain 0, which adds nothing in an OVER blend.
    static std::vector<std::uint32_t> pixels = [] {
        std::vector<std::uint32_t> p;
        for (const Color c : sprite().pixels) p.push_back((c & 0x00FFFFFFu) == 0xFF00FFu ? 0u : (c | 0xFF000000u));
        return p;
    }();
    return pixels;
}

void BM_pixman(benchmark::State& state) {
    const Workload& w = workload(static_cast<int>(state.range(0)));
    std::vector<std::uint32_t> target_pixels(WIDTH * HEIGHT, BACKGROUND);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, WIDTH, HEIGHT, target_pixels.data(), WIDTH * 4);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, sprite().width, sprite().height,
                                                      premultiplied_sprite().data(), sprite().width * 4);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // Samples outside the sprite read as transparent, so the corners of the composited box, which
    // the turned sprite doesn't cover, leave the target unchanged.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
    // Multiplying by 257 widens 8 bits to pixman's 16: 100 becomes 25700 and 255 becomes exactly
    // 65535. At 255 the mask is omitted altogether.
    const pixman_color_t alpha{0, 0, 0, static_cast<std::uint16_t>(w.opacity * 257)};
    pixman_image_t* mask = w.opacity < 255 ? pixman_image_create_solid_fill(&alpha) : nullptr;
    const double scale = w.size / sprite().width;
    const double half_w = sprite().width / 2.0;
    const double half_h = sprite().height / 2.0;
    // Half the scaled diagonal, rounded up and with one pixel to spare, bounds the sprite at any
    // angle.
    const int reach = static_cast<int>(std::ceil(scale * std::hypot(half_w, half_h))) + 1;
    for (auto _ : state) {
        for (const Sprite& s : w.sprites) {
            // Destination to source: undo the placement, the turn and the scale.
            const double c = std::cos(static_cast<double>(s.angle));
            const double n = std::sin(static_cast<double>(s.angle));
            pixman_f_transform_t f{};
            // At (s.x, s.y) the terms in c and n cancel and leave (half_w, half_h), the sprite's
            // centre. At angle 0 and scale 0.442, a pixel 10 to the right of it samples about 22.6
            // texels to the right. The last row stays 0, 0, 1, which keeps the mapping affine.
            f.m[0][0] = c / scale;
            f.m[0][1] = n / scale;
            f.m[0][2] = -(c * s.x + n * s.y) / scale + half_w;
            f.m[1][0] = -n / scale;
            f.m[1][1] = c / scale;
            f.m[1][2] = (n * s.x - c * s.y) / scale + half_h;
            f.m[2][2] = 1.0;
            pixman_transform_t t;
            pixman_transform_from_pixman_f_transform(&t, &f);
            pixman_image_set_transform(source, &t);
            const int x0 = std::max(0, s.x - reach), y0 = std::max(0, s.y - reach);
            const int x1 = std::min(WIDTH, s.x + reach), y1 = std::min(HEIGHT, s.y + reach);
            // A box clipped to nothing is skipped, since its width or height would be zero or
            // negative.
            if (x0 >= x1 || y0 >= y1) continue;
            // The source origin equals the destination origin because the transform expects target
            // coordinates.
            pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
        }
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(source);
    pixman_image_unref(target);
}

void BM_cairo(benchmark::State& state) {
    const Workload& w = workload(static_cast<int>(state.range(0)));
    std::vector<std::uint32_t> target_pixels(WIDTH * HEIGHT, BACKGROUND);
    // The surface draws straight into the vector's memory and does not own it, so the vector has
    // to outlive the surface.
    cairo_surface_t* target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target_pixels.data()),
                                                                  CAIRO_FORMAT_ARGB32, WIDTH, HEIGHT, WIDTH * 4);
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(premultiplied_sprite().data()), CAIRO_FORMAT_ARGB32, sprite().width,
        sprite().height, sprite().width * 4);
    cairo_t* cr = cairo_create(target);
    const double scale = w.size / sprite().width;
    for (auto _ : state) {
        for (const Sprite& s : w.sprites) {
            // The transformations accumulate in the context, so each sprite starts from the saved
            // state. They act on the sprite in reverse order of the calls: its centre moves to the
            // origin, then it is scaled, turned and placed.
            cairo_save(cr);
            cairo_translate(cr, s.x, s.y);
            cairo_rotate(cr, s.angle);
            cairo_scale(cr, scale, scale);
            cairo_translate(cr, -sprite().width / 2.0, -sprite().height / 2.0);
            cairo_set_source_surface(cr, source, 0, 0);
            // Setting the source surface makes a new pattern with the default filter, so nearest
            // sampling must be chosen again after it for each sprite.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint_with_alpha(cr, w.opacity / 255.0);
            cairo_restore(cr);
        }
        // Completes any pending drawing to the target's memory within the timed iteration.
        cairo_surface_flush(target);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    cairo_surface_destroy(target);
}

// ---- the angle reduction: its cost must not grow with the angle --------------

void BM_reduce_angle(benchmark::State& state) {
    // The quarter keeps the angle off a whole number while a float can hold it: 100000.25
    // survives, but near 100000000 floats are 8 apart and the addition has no effect.
    const float angle = static_cast<float>(state.range(0)) + 0.25f;
    for (auto _ : state) benchmark::DoNotOptimize(rotozoom_reduce_angle(angle));
}

// Sixteen angles near the argument (as a batch's set-up takes them), one at
// a time and side by side; time per angle.
std::vector<float> angles_near(std::int64_t at) {
    std::vector<float> angles;
    // The sixteen values spread from the argument to about twice it: 10 gives 10.25, 10.95 and so
    // on up to 20.75.
    for (int i = 0; i < 16; ++i) angles.push_back(static_cast<float>(at) * (1.0f + 0.07f * i) + 0.25f);
    return angles;
}

void BM_reduce_angles_one_at_a_time(benchmark::State& state) {
    const std::vector<float> angles = angles_near(state.range(0));
    std::vector<float> reduced(angles.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < angles.size(); ++i) reduced[i] = rotozoom_reduce_angle(angles[i]);
        benchmark::DoNotOptimize(reduced.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(angles.size()));
}

void BM_reduce_angles_side_by_side(benchmark::State& state) {
    const std::vector<float> angles = angles_near(state.range(0));
    // Sized in advance, because rotozoom_reduce_angles gets the whole input and output at once and
    // the loop should not time an allocation.
    std::vector<float> reduced(angles.size());
    for (auto _ : state) {
        rotozoom_reduce_angles(angles, reduced);
        benchmark::DoNotOptimize(reduced.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(angles.size()));
}

// Prints every peer's time per iteration as a ratio to ours at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.run_name.str();
            if (const std::size_t at = name.find("/real_time"); at != std::string::npos) name.erase(at);
            if (const std::size_t at = name.find("/manual_time"); at != std::string::npos) name.erase(at);
            if (const std::size_t at = name.find("/iterations:"); at != std::string::npos) name.erase(at);
            runs_.take(run, name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        print_batch_speed_ups();
        for (const char* load : {"1", "2"}) {
            const std::string w = std::string("W") + load;
            const auto scalar = runs_.times.find(std::string("BM_vrell/") + load + "/0");
            if (scalar == runs_.times.end()) continue;
            std::printf("%s: ms per frame, and the scalar path's time as a multiple of each\n", w.c_str());
            for (const auto& [name, t] : runs_.times) {
                const bool ours = name.rfind("BM_vrell", 0) == 0 || name.rfind("BM_rmw", 0) == 0 ||
                                  name.rfind("BM_span", 0) == 0;
                if (!ours || name.find(std::string("/") + load, name.find('/')) != name.find('/')) continue;
                std::printf("  %-24s %8.3f ms  %5.2f x\n", label(name).c_str(), t, scalar->second / t);
            }
            std::printf("%s: each peer's time as a multiple of ours (scalar path, then the fastest line)\n", w.c_str());
            double fastest = scalar->second;
            for (const auto& [name, t] : runs_.times)
                if (name.rfind("BM_vrell", 0) == 0 && name.find(std::string("/") + load, name.find('/')) == name.find('/'))
                    fastest = std::min(fastest, t);
            for (const char* peer : {"BM_sdl2_gfx", "BM_pixman", "BM_cairo"}) {
                const auto t = runs_.times.find(std::string(peer) + "/" + load);
                if (t != runs_.times.end())
                    std::printf("  %-12s %8.3f ms  %5.2f x scalar  %5.2f x fastest\n", peer + 3, t->second,
                                t->second / scalar->second, t->second / fastest);
            }
            report_goals(load);
        }
        report_small_sprites();
    }

    // The targets set for a workload: the time over its floor, against
    // pixman, and the speed-up on 4 threads.
    void report_goals(const std::string& load) const {
        const auto time = [&](const std::string& name) {
            const auto t = runs_.times.find(name);
            return t == runs_.times.end() ? 0.0 : t->second;
        };
        const double one = time("BM_vrell_batch/" + load + "/1");
        if (one == 0.0) return;
        const bool ring = load == "1";
        std::printf("W%s goals (one core unless said):\n", load.c_str());
        for (int p = 1; p < ROTOZOOM_PATH_COUNT; ++p) {
            const auto path = static_cast<RotozoomPath>(p);
            const double floor = time("BM_span_floor/" + load + "/" + std::to_string(p));
            const double call = time("BM_vrell/" + load + "/" + std::to_string(p));
            if (floor == 0.0 || call == 0.0) continue;
            std::printf("  %-7s one call at a time %5.2f x its span floor (%.3f ms)\n", rotozoom_path_name(path),
                        call / floor, floor);
        }
        const auto active = static_cast<int>(rotozoom_active_path());
        const double floor = time("BM_span_floor/" + load + "/" + std::to_string(active));
        if (floor != 0.0)
            std::printf("  batch, 1 thread (%s): %5.2f x the span floor (goal at most %.1f)\n",
                        rotozoom_path_name(rotozoom_active_path()), one / floor, ring ? 1.6 : 1.3);
        if (const double pixman = time("BM_pixman/" + load); pixman != 0.0)
            std::printf("  pixman / batch on 1 thread: %5.2f%s\n", pixman / one, ring ? " (goal at least 11)" : "");
        if (const double four = time("BM_vrell_batch/" + load + "/4"); four != 0.0)
            std::printf("  4 threads: %5.2f x 1 thread%s\n", one / four, ring ? " (goal at least 3.2)" : "");
    }

    void report_small_sprites() const {
        const auto one = runs_.times.find("BM_small_one_by_one");
        const auto batch = runs_.times.find("BM_small_batch");
        if (one == runs_.times.end() || batch == runs_.times.end()) return;
        // Times in microseconds per SMALL_CALLS calls.
        std::printf("8 x 8 sprites: %.2f M calls/s one by one, %.2f M in a batch on 1 thread (goals: at least 6 M, "
                    "the batch no slower)\n",
                    SMALL_CALLS / one->second, SMALL_CALLS / batch->second);
    }

    // Each batch load's time on one thread as a multiple of its time on the
    // default threads (where small batches stay on one) and on 2 and 4 set
    // ones (where they do not), batch after batch and with the workers
    // asleep, in order of load.
    void print_batch_speed_ups() const {
        const std::string prefix = "BM_batch_threads/";
        std::map<std::array<int, 3>, double> runs;  // asleep, load, threads
        for (const auto& [name, t] : runs_.times) {
            int load = 0, threads = 0, asleep = 0;
            if (name.rfind(prefix, 0) == 0 &&
                std::sscanf(name.c_str() + prefix.size(), "%d/%d/%d", &load, &threads, &asleep) == 3)
                runs[{asleep, load, threads}] = t;
        }
        if (!runs.empty())
            std::printf("batch: one thread's time as a multiple of the time on the threads named "
                        "(default: those of the process, small batches on one)\n");
        for (const auto& [key, t] : runs) {
            const auto [asleep, load, threads] = key;
            const auto one = runs.find({asleep, load, 1});
            if (threads == 1 || one == runs.end()) continue;
            const std::string what = load == 1      ? "W1"
                                     : load == 2    ? "W2"
                                     : load >= 1000 ? std::to_string(load - 1000) + " sprites of 8 x 8"
                                                    : std::to_string(load) + " sprites at scale 0.1";
            const std::string on = threads == 0 ? "default" : std::to_string(threads) + " threads";
            std::printf("  %-26s %-14s %-10s %9.1f us  %5.2f x\n", what.c_str(), asleep ? "workers asleep" : "back to back",
                        on.c_str(), t, one->second / t);
        }
    }

    // BM_vrell/W/P -> "path avx2", BM_vrell_batch/W/T -> "batch, T threads".
    static std::string label(const std::string& name) {
        const std::size_t last = name.rfind('/');
        const int arg = std::atoi(name.c_str() + last + 1);
        if (name.rfind("BM_vrell_batch", 0) == 0) return "batch, " + std::to_string(arg) + " thread(s)";
        if (name.rfind("BM_vrell/", 0) == 0) return std::string("path ") + rotozoom_path_name(static_cast<RotozoomPath>(arg));
        if (name.rfind("BM_span_floor/", 0) == 0)
            return std::string("span floor, ") + rotozoom_path_name(static_cast<RotozoomPath>(arg));
        return arg ? "read-modify-write floor, trimmed spans" : "read-modify-write floor, all spans";
    }

private:
    MedianTimes runs_;
};

}  // namespace

BENCHMARK(BM_vrell)->ArgsProduct({{1, 2}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vrell_batch)->ArgsProduct({{1, 2}, {1, 2, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
// W1, W2, 64 sprites at scale 0.1 and 64 of the 8 x 8 source, then small
// batches of the two kinds growing past the work at which the workers are
// woken.
BENCHMARK(BM_batch_threads)
    ->ArgsProduct({{1, 2, 64, 1064}, {1, 0}, {0}})
    ->ArgsProduct({{16, 32, 48, 96, 128, 256, 512, 1032, 1128, 1256, 1512}, {1, 2, 4, 0}, {0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
// The same with the workers asleep, a fixed number of times since most of
// each round is spent waiting for them to fall asleep.
BENCHMARK(BM_batch_threads)
    ->ArgsProduct({{1, 2, 64, 1064}, {1, 0}, {1}})
    ->ArgsProduct({{16, 32, 48, 96, 128, 256, 512, 1032, 1128, 1256, 1512}, {1, 2, 4, 0}, {1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1000);
BENCHMARK(BM_rmw_floor)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_span_floor)->ArgsProduct({{1, 2}, {1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_small_one_by_one)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_small_batch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_sdl2_gfx)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pixman)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cairo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reduce_angle)->Arg(1)->Arg(1000)->Arg(100000)->Arg(100000000);
BENCHMARK(BM_reduce_angles_one_at_a_time)->Arg(10)->Arg(50)->Arg(1000)->Arg(100000);
BENCHMARK(BM_reduce_angles_side_by_side)->Arg(10)->Arg(50)->Arg(1000)->Arg(100000);

// A main of its own is needed to hand RatioReporter to the run; the library's ready-made one would
// use the default reporter. Initialize removes the flags it knows, and any argument left over ends
// the program with status 1.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
