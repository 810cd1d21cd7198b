// Presenting one 800 x 600 frame in a real window. present_frame is what the
// program's thread pays at the unlock (the window update itself runs on the
// runtime's presenting thread), beside a plain copy of the same 1.92 MB in
// memory as the peer. unlock_to_window is the time from the unlock until the
// X server holds the frame, as another client reads it back: its median and
// worst are the counters. Needs a display; skips without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <vrell/runtime/color.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "tests/window/x_readback.h"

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

void unlock_to_window(benchmark::State& state) {
    if (!window_error().empty()) {
        state.SkipWithError(window_error().c_str());
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    const Window window = display != nullptr ? x_titled(display, DefaultRootWindow(display), "Vrell Lib") : 0;
    if (window == 0) {
        if (display != nullptr) XCloseDisplay(display);
        state.SkipWithError("cannot find the window on the X server");
        return;
    }
    std::vector<double> waits;
    Color colour = 0xFF000000u;
    for (auto _ : state) {
        colour = 0xFF000000u | ((colour + 0x010203u) & 0xFFFFFFu);
        screen_lock();
        std::fill_n(screen_pixels(), WIDTH * HEIGHT, colour);
        const auto start = std::chrono::steady_clock::now();
        screen_unlock(-1, -1);
        // Read back from the X server until the frame is there (a second at
        // most: a window that never shows it counts as a second).
        auto now = start;
        while (x_pixel(display, window, WIDTH - 1, HEIGHT - 1) != (colour & 0xFFFFFFu) &&
               now - start < std::chrono::seconds(1))
            now = std::chrono::steady_clock::now();
        now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - start).count();
        waits.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    XCloseDisplay(display);
    std::sort(waits.begin(), waits.end());
    state.counters["median_us"] = 1e6 * waits[waits.size() / 2];
    state.counters["worst_us"] = 1e6 * waits.back();
}
}  // namespace

// Wall time: part of a present is the X server's work, in another process.
BENCHMARK(present_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(memcpy_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(unlock_to_window)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

BENCHMARK_MAIN();
