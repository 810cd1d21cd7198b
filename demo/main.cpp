// Vrell Lib demo: start-up, then one frame after another until Escape.
#include "demo/demo.h"
#include <vrell/runtime/runtime.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include <cmath>

#include <vrell/draw/print_text.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/screen.h>
#endif

using namespace vrell;

#if defined(__EMSCRIPTEN__)
namespace {

// A page cannot end itself: once Escape has ended the loop, its last frame
// says so, and stays.
void show_ended() {
    constexpr const char* TEXT = "Escape: the demo has ended. Reload the page to start again.";
    screen_lock();
    draw_box(nullptr, 152.0f, 284.0f, 647.0f, 315.0f, 0xFF000000u, 1);
    print_text(168, 296, TEXT, 0xFFFFFFFFu);
    screen_unlock();
}

constexpr double FRAME_DELAY_MS = 10.0;

// In a page the program returns to it after every frame, so that the frame
// is shown and events come in. The loop's timer counts from the start of a
// frame: set to the frame's own time plus 10 ms, it waits 10 ms after the
// frame ends, as the sleep does natively.
void page_frame(void* loop) {
    const double start = emscripten_get_now();
    const bool go_on = demo_frame(*static_cast<DemoLoop*>(loop));
    const double took = emscripten_get_now() - start;
    emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, static_cast<int>(std::lround(took + FRAME_DELAY_MS)));
    if (go_on) return;
    emscripten_cancel_main_loop();
    show_ended();
    runtime_exit(0);
}

}  // namespace
#endif

int main(int argc, char** argv) {
    static DemoLoop loop;
    if (!demo_start(argc, argv, loop)) return 1;
#if defined(__EMSCRIPTEN__)
    if (!emscripten_has_asyncify()) {
        constexpr int FRAMES_PER_SECOND = 100;  // a 10 ms timer, until the first frame sets it
        emscripten_set_main_loop_arg(page_frame, &loop, FRAMES_PER_SECOND, 1);
    }
    // Built with ASYNCIFY, the loop runs as it does natively: its sleeps give
    // the page its thread.
#endif
    while (demo_frame(loop)) {
    }
#if defined(__EMSCRIPTEN__)
    show_ended();
#endif
    runtime_exit(0);
}
