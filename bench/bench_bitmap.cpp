// load_bitmap against SDL's own BMP reader (SDL_LoadBMP, then conversion to
// the same 32-bit ARGB layout) on the same files: 24-bit, 8-bit with a full
// palette of 256 entries, and 8-bit with 16 entries (each index then checked
// against the palette), 1024 x 1024; and 24- and 32-bit at 4096 x 4096, where
// fresh memory costs the most (compare its time per pixel with 1024 x 1024).
//
// Arguments: bits per pixel, palette entries, side.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <vrell/draw/load_bitmap.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>
#include "tests/bmp_writer.h"

using namespace vrell;

namespace {
std::string bench_file(std::uint16_t bits, std::uint32_t colours, int side) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("vrell-bench-" + std::to_string(getpid()) + "-" + std::to_string(bits) + "-" + std::to_string(colours) +
          "-" + std::to_string(side) + ".bmp"))
            .string();
    BmpFile f;
    f.width = side;
    f.height = side;
    f.bit_count = bits;
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side * bits / 8; ++x)
            rows[y].push_back(static_cast<std::uint8_t>(bits == 8 ? (x * 7 + y * 13) % colours : x * 7 + y * 13));
    if (bits == 8)
        for (std::uint32_t i = 0; i < colours; ++i) f.palette.push_back(i * 0x010203u);
    f.data = bmp_rows(rows);
    bmp_write_file(path, bmp_encode(f));
    return path;
}

// Declared first in its benchmark, so it is destroyed last, after the loop has released its
// images. The back end is selected before the start, and the screen opens after it.
struct Runtime {
    Runtime() {
        headless_select();
        runtime_start(0, nullptr);
        screen_open(16, 16, 32, 0, 0, 0);
    }
    ~Runtime() { runtime_stop(); }
};

void bm_load_bitmap(benchmark::State& state) {
    Runtime runtime;
    const int side = static_cast<int>(state.range(2));
    const std::string path = bench_file(static_cast<std::uint16_t>(state.range(0)),
                                        static_cast<std::uint32_t>(state.range(1)), side);
    for (auto _ : state) {
        Image* image = load_bitmap(path.c_str());
        benchmark::DoNotOptimize(image);
        image_destroy(image);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * side * side);
}

void bm_sdl_load_bmp(benchmark::State& state) {
    const int side = static_cast<int>(state.range(2));
    const std::string path = bench_file(static_cast<std::uint16_t>(state.range(0)),
                                        static_cast<std::uint32_t>(state.range(1)), side);
    for (auto _ : state) {
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        benchmark::DoNotOptimize(argb);
        SDL_FreeSurface(argb);
        SDL_FreeSurface(loaded);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * side * side);
}
}  // namespace

void files(benchmark::internal::Benchmark* b) {
    b->Args({24, 0, 1024})->Args({8, 256, 1024})->Args({8, 16, 1024})->Args({24, 0, 4096})->Args({32, 0, 4096});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(bm_load_bitmap)->Apply(files);
BENCHMARK(bm_sdl_load_bmp)->Apply(files);
BENCHMARK_MAIN();
