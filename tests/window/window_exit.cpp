// A program that ends with its window open and its frames still on their
// way: returning from main, or forking a child that draws, stops the runtime
// and returns from main itself. Either way it must end at once with status 0:
// no hang on the presenting thread, no fault in its teardown. After the fork
// the parent's window must still be there and show the parent's next frame
// (read back from the X server): the child neither closed it nor mixed
// requests into the parent's X connection. Usage: window_exit return|fork
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

// Last: Xlib's macros would clash with the headers above.
#include "x_readback.h"

namespace {
void frames(int count, vrell::Color last = 0xFF000000u) {
    for (int frame = 0; frame < count; ++frame) {
        const vrell::Color colour = frame + 1 < count ? 0xFF000000u | static_cast<vrell::Color>(frame * 0x010101) : last;
        vrell::screen_lock();
        vrell::Color* pixels = vrell::screen_pixels();
        for (int i = 0; i < 320 * 240; ++i) pixels[i] = colour;
        vrell::screen_unlock();
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "return") != 0 && std::strcmp(argv[1], "fork") != 0)) {
        std::fprintf(stderr, "usage: window_exit return|fork\n");
        return 2;
    }
    if (!vrell::runtime_start(argc, argv) || !vrell::screen_open(320, 240, 32, 0, 0, 0)) {
        std::fprintf(stderr, "window_exit: no window: %s\n", vrell::runtime_error());
        return 77;
    }
    frames(20);
    if (std::strcmp(argv[1], "fork") == 0) {
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            // The window is the parent's: nothing reaches it from here, and
            // the child's own ending leaves it open.
            frames(5);
            vrell::runtime_stop();
            return 0;
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "window_exit: the forked child ended with status %d\n", status);
            return 1;
        }
        frames(20, 0xFF3366CCu);
        Display* display = XOpenDisplay(nullptr);
        const Window window = display ? x_titled(display, DefaultRootWindow(display), "Vrell Lib") : 0;
        unsigned long shown = ~0UL;
        for (int tries = 0; tries < 100 && window != 0 && shown != 0x3366CCUL; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            shown = x_pixel(display, window, 5, 5);
        }
        if (display != nullptr) XCloseDisplay(display);
        if (shown != 0x3366CCUL) {
            std::fprintf(stderr, "window_exit: after the fork the window %s\n",
                         window == 0 ? "is gone" : "does not show the parent's frame");
            return 1;
        }
    }
    return 0;
}
