// spin [BITMAP]: a bitmap (intensity.bmp beside the executable by default)
// spinning in the middle of a window. Escape or the close button quits.
#include <cstdio>
#include <string>

#include "../beside_executable.h"
#include <vrell/vrell.h>

// Opens the window before loading the sprite, then redraws the whole frame on each pass, taking
// the angle from the clock so that the turning speed does not depend on the frame rate.
int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : beside_executable("intensity.bmp");
    if (!vrell::runtime_start(argc, argv) || !vrell::screen_open(640, 480, 32, 0, vrell::SCREEN_ALPHA, 0)) {
        std::fprintf(stderr, "spin: cannot open a window: %s\n", vrell::runtime_error());
        return 1;
    }
    vrell::Image* sprite = vrell::load_bitmap(path.c_str());
    if (sprite == nullptr) {
        std::fprintf(stderr, "spin: cannot load the bitmap \"%s\"\n", path.c_str());
        vrell::runtime_exit(1);
    }
    const std::string close{vrell::KEY_EXTENDED, vrell::KEY_CLOSE_CODE};
    // The empty starting key matches neither way of quitting, so one frame is drawn before the
    // first key_read.
    for (std::string key; key != "\x1b" && key != close; key = vrell::key_read()) {
        const float angle = static_cast<float>(vrell::clock_seconds());
        // Without the lock, draw_box would present the bare background by itself.
        vrell::screen_lock();
        // Both corners are included, so 0..639 by 0..479 covers the window; alpha 0xFF overwrites
        // the last frame unblended.
        vrell::draw_box(nullptr, 0, 0, 639, 479, 0xFF203040, 1);
        vrell::draw_rotozoom(nullptr, 320, 240, sprite, 2.0f, 2.0f, angle, -1, 255);
        vrell::print_text(8, 8, "Vrell " VRELL_VERSION_STRING "\tEscape quits", 0xFFFFFFFF);
        vrell::screen_unlock();
        vrell::sleep_ms(10);
    }
    vrell::image_destroy(sprite);
    vrell::runtime_exit(0);
}
