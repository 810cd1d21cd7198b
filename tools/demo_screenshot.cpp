// Writes a PNG of the demo in full swing, drawn on the headless back end:
// a held button sweeping the pointer over the window for a while, so rings
// of every size are alive. Run it where the demo runs (its working directory
// needs "../intensity.bmp"):
//
//   cd build/demo && ../tools/demo_screenshot ../../demo/screenshot.png
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "demo/demo.h"
#include <vrell/runtime/headless.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {
bool write_png(const char* path, const Color* pixels, int width, int height) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Color c = pixels[y * width + x];
                row[x * 3 + 0] = static_cast<png_byte>(c >> 16);
                row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
                row[x * 3 + 2] = static_cast<png_byte>(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}
}  // namespace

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
    const bool ok = write_png(argv[1], screen_pixels(), info.width, info.height);
    if (!ok) std::fprintf(stderr, "demo_screenshot: cannot write %s\n", argv[1]);
    runtime_stop();
    return ok ? 0 : 1;
}
