// bmpdump FILE: prints what load_bitmap makes of FILE, on the headless back
// end. "none" when there is no image; otherwise a line "W H" and then the
// pixels as 8-digit lower-case hex Color words (0xAARRGGBB), one line per
// row from the top row, separated by spaces.
#include <cstdio>

#include <vrell/draw/load_bitmap.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmpdump FILE\n");
        return 2;
    }
    headless_select();
    if (!runtime_start(0, nullptr) || !screen_open(1, 1, 32, 0, 0, 0)) {
        std::fprintf(stderr, "bmpdump: cannot start the headless runtime: %s\n", runtime_error());
        return 1;
    }
    Image* image = load_bitmap(argv[1]);
    if (image == nullptr) {
        std::printf("none\n");
    } else {
        std::printf("%d %d\n", image->width, image->height);
        for (std::int32_t y = 0; y < image->height; ++y)
            for (std::int32_t x = 0; x < image->width; ++x)
                std::printf("%08x%c", static_cast<unsigned>(image_pixel(image, x, y)), x + 1 < image->width ? ' ' : '\n');
    }
    image_destroy(image);
    runtime_stop();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
