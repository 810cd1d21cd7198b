// Writes a PNG of the OpenGL tour (examples/gl_tour), drawn on the headless
// OpenGL screen at a fixed moment:
//
//   build/tools/gl_screenshot intensity.bmp examples/gl_tour/screenshot.png
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "examples/gl_tour/tour.h"
#include "tools/screenshot.h"
#include <vrell/gl/gl.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>

using namespace vrell;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gl_screenshot SPRITE.bmp OUT.png\n");
        return 2;
    }
    headless_select();
    Tour tour;
    std::string why;
    if (!runtime_start(argc, argv) || !tour_open(argv[1], tour, why)) {
        std::fprintf(stderr, "gl_screenshot: %s\n", why.empty() ? runtime_error() : why.c_str());
        runtime_stop();
        return 1;
    }
    // Frame 150 of a run at 100 frames a second: the sprites well under way.
    tour_frame(tour, 1.5, 150);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(TOUR_WIDTH) * TOUR_HEIGHT * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, TOUR_WIDTH, TOUR_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<Color> pixels(static_cast<std::size_t>(TOUR_WIDTH) * TOUR_HEIGHT);
    for (int y = 0; y < TOUR_HEIGHT; ++y)
        for (int x = 0; x < TOUR_WIDTH; ++x) {
            const std::uint8_t* p = &rgba[4 * (static_cast<std::size_t>(TOUR_HEIGHT - 1 - y) * TOUR_WIDTH + x)];
            pixels[static_cast<std::size_t>(y) * TOUR_WIDTH + x] = color_argb(255, p[0], p[1], p[2]);
        }
    const bool ok = save_opaque_png(argv[2], pixels.data(), TOUR_WIDTH, TOUR_HEIGHT);
    if (!ok) std::fprintf(stderr, "gl_screenshot: cannot write %s\n", argv[2]);
    runtime_stop();
    return ok ? 0 : 1;
}
