// soak FRAMES: the demo's frames on the headless back end for a long run,
// with a held button keeping 50 rings alive and the pointer sweeping about
// the window, so every frame draws the heaviest scene there is. Every 10,000
// frames it prints the resident memory and the median time of a frame (the
// 10 ms sleep is on the virtual clock and costs nothing). Fails (status 1,
// one line on stderr) if the resident memory at the end is more than 1 MiB
// above what it was after the first 10,000 frames. Not a test: a tool for
// long runs. Run it where the demo runs (its working directory needs
// "../intensity.bmp"):
//
//   cd build/demo && ../tools/soak 200000
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demo/bursts.h"
#include "demo/demo.h"
#include <vrell/runtime/headless.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>

using namespace vrell;

namespace {
constexpr long REPORT_EVERY = 10000;
constexpr double ALLOWED_GROWTH_MB = 1.0;

// Resident set size in MiB, from /proc/self/statm (pages); -1 if unknown.
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = -1;
    if (!(statm >> total >> resident)) return -1.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median_ms(std::vector<double>& times) {
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle * 1e3;
}
}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long frames = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0' || frames <= 0) {
        std::fprintf(stderr, "usage: soak FRAMES (a positive number of frames)\n");
        return 2;
    }
    headless_select();
    DemoLoop loop;
    if (!demo_start(1, argv, loop)) return 1;

    std::vector<double> times;
    times.reserve(REPORT_EVERY);
    double baseline = -1.0;
    double last = -1.0;
    for (long frame = 1; frame <= frames; ++frame) {
        // The pointer circles slowly over the middle of the window; the
        // button is never let go.
        const double t = static_cast<double>(frame) / 500.0;
        headless_set_mouse(static_cast<std::int32_t>(std::lround(400 + 200 * std::cos(t))),
                           static_cast<std::int32_t>(std::lround(300 + 150 * std::sin(t))), MOUSE_LEFT);
        const auto start = std::chrono::steady_clock::now();
        const bool go_on = demo_frame(loop);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!go_on) {
            std::fprintf(stderr, "soak: the demo ended by itself after %ld frames\n", frame);
            runtime_stop();
            return 1;
        }
        if (frame % REPORT_EVERY == 0 || frame == frames) {
            last = resident_mb();
            if (baseline < 0.0) baseline = last;
            std::printf("frames %8ld  resident %7.2f MiB  median frame %7.3f ms  rings %2d\n", frame, last,
                        median_ms(times), burst_count);
            std::fflush(stdout);
            times.clear();
        }
    }
    runtime_stop();
    if (last < 0.0) {
        std::fprintf(stderr, "soak: cannot read the resident memory from /proc/self/statm\n");
        return 1;
    }
    if (last > baseline + ALLOWED_GROWTH_MB) {
        std::fprintf(stderr, "soak: resident memory grew from %.2f MiB to %.2f MiB over %ld frames\n", baseline, last,
                     frames);
        return 1;
    }
    std::printf("soak: %ld frames, resident memory %.2f MiB after the first report and %.2f MiB at the end\n", frames,
                baseline, last);
    return 0;
}
