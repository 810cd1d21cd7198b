// gl_tour [BITMAP]: every procedure of the OpenGL back end in an 800 x 600
// window: primitives outlined and filled, with alpha; text at scales 1, 2 and
// 0.75, with and without a background, tabs and line breaks; the bitmap
// (intensity.bmp beside the executable by default) as upright and turning
// sprites of changing opacity. Escape or the close button quits;
// VRELL_HEADLESS=N draws N frames headless.
#include <cstdio>
#include <string>

#include "../beside_executable.h"
#include "tour.h"
#include <vrell/vrell.h>

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : beside_executable("intensity.bmp");
    if (!vrell::runtime_start(argc, argv)) {
        std::fprintf(stderr, "gl_tour: cannot start the graphics runtime: %s\n", vrell::runtime_error());
        return 1;
    }
    Tour tour;
    std::string why;
    if (!tour_open(path.c_str(), tour, why)) {
        std::fprintf(stderr, "gl_tour: %s\n", why.c_str());
        vrell::runtime_exit(1);
    }
    const std::string close{vrell::KEY_EXTENDED, vrell::KEY_CLOSE_CODE};
    std::int64_t frame = 0;
    for (std::string key; key != "\x1b" && key != close; key = vrell::key_read()) {
        tour_frame(tour, vrell::clock_seconds(), frame++);
        vrell::gl_flip();
        vrell::sleep_ms(10);
    }
    vrell::gl_delete_texture(static_cast<unsigned>(tour.sprite));
    vrell::runtime_exit(0);
}
