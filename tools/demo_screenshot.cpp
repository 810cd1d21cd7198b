// Writes a PNG of the demo in full swing, drawn on the headless back end:
// a held button sweeping the pointer over the window for a while, so rings
// of every size are alive. Run it where the demo runs (its working directory
// needs "../intensity.bmp"):
//
//   cd build/demo && ../tools/demo_screenshot ../../demo/screenshot.png
#include <cmath>
#include <cstdio>

#include "demo/demo.h"
#include "tools/screenshot.h"
#include <vrell/runtime/headless.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;


int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_screenshot OUT.png\n");
        return 2;
    }
    headless_select();
    DemoLoop loop;
    if (!demo_start(argc, argv, loop)) return 1;
    headless_set_clock(0.9);
    headless_set_time_of_day(21, 42, 7);
    // Sweep the pointer along an arc with the left button held, then let go
    // and watch the rings grow for a while.
    for (int frame = 0; frame < 150; ++frame) {
        const double t = frame / 150.0;
        const int x = static_cast<int>(std::lround(250 + 300 * t));
        const int y = static_cast<int>(std::lround(300 + 120 * std::sin(t * 3.0)));
        headless_set_mouse(x, y, frame < 110 ? MOUSE_LEFT : 0);
        demo_frame(loop);
    }
    const ScreenInfo info = screen_info();
    const bool ok = save_opaque_png(argv[1], screen_pixels(), info.width, info.height);
    if (!ok) std::fprintf(stderr, "demo_screenshot: cannot write %s\n", argv[1]);
    runtime_stop();
    return ok ? 0 : 1;
}
