// The OpenGL back end on the headless OpenGL screen (Mesa llvmpipe) beside
// the software back end drawing the same pictures, in one run:
//   W1    the ring-burst steady state: 50 rings of 65 sprites about
//         (400, 300), radii 4, 20, ... 788, the sprite 56.57 pixels across,
//         opacity 100 (the positions and angles of bench_rotozoom's W1):
//         gl_sprite_rotated then glFinish, against draw_rotozoom;
//   text  the demo's overlay text: gl_text at scale 1 then glFinish, against
//         print_text.
// Times are wall-clock (the GL driver draws on threads of its own; set
// LP_NUM_THREADS to choose how many). At the end the run prints each OpenGL
// time as a ratio to the software one.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "bench/ring_scene.h"
#include <vrell/draw/load_bitmap.h>
#include <vrell/draw/print_text.h>
#include <vrell/draw/rotozoom.h>
#include <vrell/gl/gl.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {

constexpr double RING_SPRITE_SIZE = 56.5685424949238;
constexpr std::int32_t OPACITY = 100;
const std::string SPRITE_PATH = std::string(VRELL_SOURCE_DIR) + "/intensity.bmp";

const std::vector<Sprite>& w1() {
    static const std::vector<Sprite> sprites = ring_sprites();
    return sprites;
}

const std::string& overlay() {
    static const std::string text = demo_overlay(6200, 100.0, "12:34:56");
    return text;
}

// A headless screen for one benchmark: software (SCREEN_ALPHA) or OpenGL.
bool open_screen(benchmark::State& state, bool opengl) {
    headless_select();
    bool ok = runtime_start(0, nullptr);
    if (ok && opengl) {
        gl_screen(800, 600, 0);
        ok = screen_opengl();
    } else if (ok) {
        ok = screen_open(800, 600, 32, 0, SCREEN_ALPHA, 0);
    }
    if (!ok) state.SkipWithError(runtime_error());
    return ok;
}

void BM_gl_w1(benchmark::State& state) {
    if (!open_screen(state, true)) return;
    const std::int32_t texture = gl_load_texture(SPRITE_PATH.c_str());
    if (texture == 0) {
        state.SkipWithError("no sprite texture");
        runtime_stop();
        return;
    }
    // The 128 x 128 texture maps whole onto a square of side radius x sqrt 2.
    const double radius = RING_SPRITE_SIZE / std::sqrt(2.0);
    gl_clear(0xFF8888FFu);
    for (auto _ : state) {
        for (const Sprite& s : w1()) gl_sprite_rotated(s.x, s.y, texture, radius, s.angle, OPACITY);
        glFinish();
    }
    state.counters["sprites"] = static_cast<double>(w1().size());
    runtime_stop();
}

void BM_software_w1(benchmark::State& state) {
    if (!open_screen(state, false)) return;
    Image* sprite = load_bitmap(SPRITE_PATH.c_str());
    if (sprite == nullptr) {
        state.SkipWithError("no sprite");
        runtime_stop();
        return;
    }
    const float scale = static_cast<float>(RING_SPRITE_SIZE / sprite->width);
    screen_lock();  // as the demo draws its frame
    for (auto _ : state) {
        for (const Sprite& s : w1()) draw_rotozoom(nullptr, s.x, s.y, sprite, scale, scale, s.angle, -1, OPACITY);
        benchmark::DoNotOptimize(screen_pixels()[300 * 800 + 400]);
    }
    screen_unlock();
    state.counters["sprites"] = static_cast<double>(w1().size());
    image_destroy(sprite);
    runtime_stop();
}

void BM_gl_text(benchmark::State& state) {
    if (!open_screen(state, true)) return;
    for (auto _ : state) {
        gl_text(4, 4, overlay(), 0xFFFFFFFFu, 0, 1.0);
        glFinish();
    }
    runtime_stop();
}

void BM_print_text(benchmark::State& state) {
    if (!open_screen(state, false)) return;
    screen_lock();
    for (auto _ : state) {
        print_text(4, 4, overlay(), 0xFFFFFFFFu);
        benchmark::DoNotOptimize(screen_pixels()[4 * 800 + 4]);
    }
    screen_unlock();
    runtime_stop();
}

// Prints each OpenGL time per iteration as a ratio to the software one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const char* threads = std::getenv("LP_NUM_THREADS");
        std::printf("LP_NUM_THREADS=%s\n", threads ? threads : "(Mesa's default)");
        for (const auto& [gl, software] : {std::pair{"BM_gl_w1", "BM_software_w1"}, {"BM_gl_text", "BM_print_text"}}) {
            const auto g = find(gl), s = find(software);
            if (g < 0 || s < 0) continue;
            std::printf("  %-10s %10.4f ms   %-14s %10.4f ms   OpenGL / software %.2f\n", gl + 3, g, software + 3, s, g / s);
        }
    }

private:
    double find(const std::string& prefix) const {
        for (const auto& [name, time] : times_)
            if (name.rfind(prefix, 0) == 0) return time;
        return -1.0;
    }
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(BM_gl_w1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_software_w1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gl_text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_print_text)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
