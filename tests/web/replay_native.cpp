// web_replay_native LOG OUT [SHIFT]: the demo on the headless back end, one
// frame per line of LOG ("x y buttons", the mouse as a page's frame read it),
// every x moved by SHIFT pixels; OUT gets the last frame as RGBA bytes, row
// after row, as a page's canvas gives them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "demo/demo.h"
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "web_replay_native: usage: web_replay_native LOG OUT [SHIFT]\n");
        return 2;
    }
    const int shift = argc > 3 ? std::atoi(argv[3]) : 0;
    std::ifstream log(argv[1]);
    if (!log) {
        std::fprintf(stderr, "web_replay_native: cannot read %s\n", argv[1]);
        return 1;
    }
    headless_select();
    DemoLoop loop;
    if (!demo_start(0, nullptr, loop)) return 1;
    std::int32_t x = 0, y = 0, buttons = 0;
    int frames = 0;
    while (log >> x >> y >> buttons) {
        // -1 is a read off the canvas, and stays one.
        if (x >= 0) headless_set_mouse(x + shift, y, buttons);
        else headless_set_mouse(-1, -1, 0);
        demo_frame(loop);
        ++frames;
    }
    const Color* pixels = screen_pixels();
    const ScreenInfo info = screen_info();
    std::vector<unsigned char> rgba;
    for (std::int32_t i = 0; i < info.width * info.height; ++i) {
        const Color c = pixels[i];
        rgba.insert(rgba.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                 static_cast<unsigned char>(c), 255});
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
    if (!out) {
        std::fprintf(stderr, "web_replay_native: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%d frames replayed\n", frames);
    runtime_stop();
    return 0;
}
