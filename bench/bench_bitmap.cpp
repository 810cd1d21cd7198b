// load_bitmap against SDL's own BMP reader (SDL_LoadBMP, then conversion to
// the same 32-bit ARGB layout) on the same 1024 x 1024 files: 24-bit, 8-bit
// with a full palette of 256 entries, and 8-bit with 16 entries (each index
// then checked against the palette).
//
// Arguments: bits per pixel, palette entries.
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
// Two benchmarks each write an identical test picture to a temporary file, decode it once per
// iteration and release the result, then delete the file. The writing happens before the timed
// loop, so file creation stays out of the figures. The two use the same path for the same
// arguments, which works because they run one after the other and each writes its own file afresh.
constexpr int SIDE = 1024;

std::string bench_file(std::uint16_t bits, std::uint32_t colours) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vrell-bench-" + std::to_string(getpid()) + "-" +
                                                   std::to_string(bits) + "-" + std::to_string(colours) + ".bmp"))
            .string();
    BmpFile f;
    f.width = SIDE;
    f.height = SIDE;
    f.bit_count = bits;
    // Rows hold SIDE * bits / 8 bytes: 3072 at 24 bits, 1024 at 8. The modulo is evaluated for 8
    // bits alone, so a colour count of 0 with 24 bits divides nothing. With 16 colours, x = 3 and
    // y = 2 give 47 % 16 = 15, inside the palette.
    std::vector<std::vector<std::uint8_t>> rows(SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE * bits / 8; ++x)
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
    const std::string path =
        bench_file(static_cast<std::uint16_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        Image* image = load_bitmap(path.c_str());
        benchmark::DoNotOptimize(image);
        image_destroy(image);
    }
    std::filesystem::remove(path);
    // Items are pixels, so the reported rate is pixels per second and compares directly across
    // depths.
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}

void bm_sdl_load_bmp(benchmark::State& state) {
    const std::string path =
        bench_file(static_cast<std::uint16_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        benchmark::DoNotOptimize(argb);
        SDL_FreeSurface(argb);
        SDL_FreeSurface(loaded);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}
}  // namespace

BENCHMARK(bm_load_bitmap)->Args({24, 0})->Args({8, 256})->Args({8, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(bm_sdl_load_bmp)->Args({24, 0})->Args({8, 256})->Args({8, 16})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
