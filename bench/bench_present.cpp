// Presenting one 800 x 600 frame in a real window (screen_lock and
// screen_unlock, then key_read, at which the SDL back end shows the released
// frame), beside a plain copy of the same 1.92 MB in memory as the peer.
// Needs a display; skips without one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <vrell/runtime/color.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {
constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr std::size_t FRAME_BYTES = static_cast<std::size_t>(WIDTH) * HEIGHT * sizeof(Color);

// Opens the window once for the whole run; the reason when it cannot.
const std::string& window_error() {
    static const std::string error = [] {
        if (!runtime_start(0, nullptr)) return std::string("no window: ") + runtime_error();
        if (!screen_open(WIDTH, HEIGHT, 32, 0, SCREEN_ALPHA, 0)) return std::string("no window: ") + runtime_error();
        const std::string driver = screen_info().driver;
        if (driver == "headless") return std::string("no window: the headless back end is selected");
        Color* pixels = screen_pixels();
        for (int i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = 0xFF000000u | static_cast<Color>(i * 2654435761u >> 8);
        return std::string();
    }();
    return error;
}

void present_frame(benchmark::State& state) {
    if (!window_error().empty()) {
        state.SkipWithError(window_error().c_str());
        return;
    }
    for (auto _ : state) {
        screen_lock();
        screen_unlock(-1, -1);
        key_read();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FRAME_BYTES));
}

void memcpy_frame(benchmark::State& state) {
    std::vector<Color> from(static_cast<std::size_t>(WIDTH) * HEIGHT, 0xFF336699u);
    std::vector<Color> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FRAME_BYTES));
}
}  // namespace

// Wall time: part of a present is the X server's work, in another process.
BENCHMARK(present_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(memcpy_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
