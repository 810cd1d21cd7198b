// The blitter on the demo's workloads W1 and W2 (as bench_rotozoom draws
// them), timed by hand so that one program runs natively and in a page,
// where Google Benchmark does not build: for each path one call after
// another, and the batch on 1 and 2 threads, the median of 21 rounds in
// milliseconds, one line each: "W1 sse4 calls 11.52".
//   web_timing [SPRITE.bmp]   (in a page: the sprite built in)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/ring_scene.h"
#include <vrell/draw/load_bitmap.h>
#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include <vrell/runtime/thread_pool_internal.h>
#include <vrell/runtime/image.h>

using namespace vrell;

namespace {

constexpr Color BACKGROUND = 0xFF8888FFu;
constexpr int ROUNDS = 21;
constexpr int WARM_UP = 3;

// W1: the rings at opacity 100; W2: the large sprite at 64 angles.
std::vector<RotozoomCall> workload(int which, const Image* sprite) {
    std::vector<RotozoomCall> calls;
    if (which == 1) {
        const float scale = static_cast<float>(56.5685424949238 / sprite->width);
        for (const Sprite& s : ring_sprites()) calls.push_back({s.x, s.y, sprite, scale, scale, s.angle, -1, 100});
    } else {
        const float scale = static_cast<float>(141.4213562373095 / sprite->width);
        for (int i = 0; i < 64; ++i)
            calls.push_back({400, 300, sprite, scale, scale, static_cast<float>(2000.0 + 0.1 * i), -1, 255});
    }
    return calls;
}

template <class Draw>
double median_ms(Image* target, Draw draw) {
    std::vector<double> times;
    for (int round = 0; round < WARM_UP + ROUNDS; ++round) {
        std::fill(image_pixels(target), image_pixels(target) + target->height * (target->pitch / 4), BACKGROUND);
        const auto start = std::chrono::steady_clock::now();
        draw();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (round >= WARM_UP) times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/intensity.bmp";
    Image* sprite = load_bitmap(path);
    Image* target = image_create(800, 600);
    if (sprite == nullptr || target == nullptr) {
        std::fprintf(stderr, "web_timing: no sprite from %s, or no target image\n", path);
        return 1;
    }
    for (int which = 1; which <= 2; ++which) {
        const std::vector<RotozoomCall> calls = workload(which, sprite);
        for (int p = 0; p < ROTOZOOM_PATH_COUNT; ++p) {
            const RotozoomPath asked = static_cast<RotozoomPath>(p);
            if (rotozoom_use_path(asked) != asked) continue;
            const double ms = median_ms(target, [&] {
                for (const RotozoomCall& c : calls)
                    draw_rotozoom(target, c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.transparent, c.opacity);
            });
            std::printf("W%d %s calls %.3f\n", which, rotozoom_path_name(asked), ms);
            for (const int threads : {1, 2}) {
                rotozoom_set_threads(threads);
                const double batch_ms = median_ms(target, [&] { draw_rotozoom_batch(target, calls); });
                std::printf("W%d %s batch-%d %.3f (threads %d)\n", which, rotozoom_path_name(asked), threads,
                            batch_ms, rotozoom_threads());
                rotozoom_set_threads(0);
            }
        }
    }
    image_destroy(target);
    image_destroy(sprite);
    return 0;
}
