// The demo in a page on a virtual clock, one frame per call from the test:
// replay_frames(n) runs n frames, and the log holds, one line a frame, the
// mouse as that frame read it ("x y buttons"), for a native replay.
#include <cstdint>
#include <cstdio>
#include <string>

#include <emscripten/emscripten.h>

#include "demo/demo.h"
#include <vrell/runtime/input.h>
#include <vrell/runtime/web_backend_internal.h>

namespace {
DemoLoop loop;
std::string log;
bool running = false;
}  // namespace

extern "C" {

// Runs up to count frames; returns how many ran (fewer once Escape is read).
EMSCRIPTEN_KEEPALIVE int replay_frames(int count) {
    int ran = 0;
    while (running && ran < count) {
        // The frame reads the same again: nothing comes in while it runs.
        std::int32_t x = 0, y = 0, wheel = 0, buttons = 0;
        vrell::mouse_read(&x, &y, &wheel, &buttons);
        char line[64];
        std::snprintf(line, sizeof line, "%d %d %d\n", x, y, buttons);
        log += line;
        running = demo_frame(loop);
        ++ran;
    }
    return ran;
}

EMSCRIPTEN_KEEPALIVE const char* replay_log() { return log.c_str(); }
EMSCRIPTEN_KEEPALIVE int replay_log_size() { return static_cast<int>(log.size()); }

}  // extern "C"

int main(int argc, char** argv) {
    // The headless back end's clock and time of day.
    vrell::web_use_virtual_clock(0.0, 12, 34, 56);
    if (!demo_start(argc, argv, loop)) return 1;
    running = true;
    EM_ASM(window.replayReady = true);
    emscripten_exit_with_live_runtime();
}
