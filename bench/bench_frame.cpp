// One whole demo frame on the headless back end: everything the frame draws,
// with the 10 ms sleep on the virtual clock, so it costs nothing. Two steady
// states: the orbit with no rings, and the heaviest one with 50 live rings,
// the latter also with a real, untimed 10 ms pause after every frame as in a
// window, where the cores go idle and the worker threads wake from sleep.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "demo/bursts.h"
#include "demo/demo.h"
#include <vrell/runtime/headless.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>

using namespace vrell;

namespace {
bool start_demo(DemoLoop& loop) {
    // The demo reads "../intensity.bmp": run from a folder beside the sprite.
    const auto dir = std::filesystem::temp_directory_path() / "vrell-bench-frame";
    std::filesystem::create_directories(dir / "run");
    std::filesystem::copy_file(std::filesystem::path(VRELL_SOURCE_DIR) / "intensity.bmp", dir / "intensity.bmp",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(dir / "run");
    burst_count = 0;
    headless_select();
    return demo_start(0, nullptr, loop);
}


void BM_frame_orbit(benchmark::State& state) {
    DemoLoop loop;
    if (!start_demo(loop)) {
        state.SkipWithError("demo start-up failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(demo_frame(loop));
    runtime_stop();
}

void BM_frame_50_rings(benchmark::State& state) {
    const bool idle_pause = state.range(0) != 0;
    DemoLoop loop;
    if (!start_demo(loop)) {
        state.SkipWithError("demo start-up failed");
        return;
    }
    // Hold a button until the table is in its steady state of 50 rings.
    headless_set_mouse(400, 300, MOUSE_LEFT);
    for (int i = 0; i < 400; ++i) demo_frame(loop);
    std::int64_t frames = 0;
    std::int64_t ring_frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(demo_frame(loop));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++frames;
        ring_frames += burst_count;
        if (idle_pause) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            state.ResumeTiming();
        }
    }
    state.counters["live_rings"] = static_cast<double>(ring_frames) / static_cast<double>(frames);
    // The rate the demo would show: drawing time plus its 10 ms sleep per frame.
    state.counters["demo_fps"] = static_cast<double>(frames) / (seconds + 0.010 * static_cast<double>(frames));
    runtime_stop();
    burst_count = 0;
}
}  // namespace

BENCHMARK(BM_frame_orbit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_50_rings)->ArgName("idle_pause")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
