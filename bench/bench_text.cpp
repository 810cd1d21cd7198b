// The text printer against SDL2_gfx's 8 x 8 text on a software renderer, both
// drawing the same three overlay-sized lines in opaque white onto an 800 x 600
// 32-bit frame.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL2_gfxPrimitives.h>

#include <vrell/draw/print_text.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {

constexpr const char* LINES[] = {"12:34:56    00062", "Vrell Lib        v1.0", "Made by the Vrell team"};

void bm_print_text(benchmark::State& state) {
    headless_select();
    if (!runtime_start(0, nullptr) || !screen_open(800, 600, 32, 0, SCREEN_ALPHA, 0)) {
        state.SkipWithError("no headless screen");
        return;
    }
    screen_lock();  // as the demo draws its overlay
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) print_text(4, 4 + 12 * i, LINES[i], 0xFFFFFFFFu);
        benchmark::DoNotOptimize(screen_pixels()[4 * 800 + 4]);
    }
    screen_unlock();
    runtime_stop();
}
BENCHMARK(bm_print_text);

void bm_sdl2_gfx_string(benchmark::State& state) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError("no software renderer");
        if (surface) SDL_FreeSurface(surface);
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            stringRGBA(renderer, 4, static_cast<Sint16>(4 + 12 * i), LINES[i], 255, 255, 255, 255);
        benchmark::DoNotOptimize(static_cast<Uint32*>(surface->pixels)[4 * 800 + 4]);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(bm_sdl2_gfx_string);

}  // namespace

BENCHMARK_MAIN();
