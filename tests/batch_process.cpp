// draw_rotozoom_batch through a process's life: in a forked child, while the
// process ends, and the default thread count. Each mode is one run of this
// program (ctest runs them all, in the sanitizer build too); a mode exits 0
// when every batch it drew gave the pixels one thread gives, and non-zero,
// or dies, otherwise.
//
//   batch_process fork-exit       children of a threaded parent draw, then exit()
//   batch_process fork-return     the same, returning from main instead
//   batch_process atexit          a batch drawn from an atexit handler
//   batch_process static          a batch drawn from a static destructor
//   batch_process detached        main returns while a thread draws batches
//   batch_process callers         threads drawing batches at the same time
//   batch_process affinity        the default count is the cores we may use
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>

#include "rotozoom_images.h"

namespace {

constexpr int SIZE = 256;
constexpr vrell::Color BACKGROUND = 0xFF336699u;

// A keyed 32 x 32 sprite: a ring of colours around a mask-coloured middle.
const vrell::Image* sprite() {
    static vrell::Image* image = [] {
        vrell::Image* s = make_image(32, 32, vrell::MASK_COLOR).release();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
                if (d > 36 && d < 225)
                    vrell::image_pixel(s, x, y) = 0xFF000000u | static_cast<vrell::Color>(x * 0x070503 + y * 0x030907);
            }
        return s;
    }();
    return image;
}

// Enough sprites, large enough, for the batch to be shared with the workers.
std::vector<vrell::RotozoomCall> calls() {
    std::vector<vrell::RotozoomCall> out;
    for (int i = 0; i < 300; ++i)
        out.push_back(
            {(i * 37) % SIZE, (i * 53) % SIZE, sprite(), 1.5f + 0.01f * i, 1.25f, 0.1f * i, -1, 40 + i % 200});
    return out;
}

std::vector<vrell::Color> pixels_of(const vrell::Image* image) {
    const vrell::Color* p = vrell::image_pixels(image);
    return {p, p + static_cast<std::size_t>(SIZE) * (image->pitch / 4)};
}

// The batch drawn on threads threads (0: the default) onto a fresh target.
std::vector<vrell::Color> draw(int threads) {
    vrell::rotozoom_set_threads(threads);
    ImagePtr target = make_image(SIZE, SIZE, BACKGROUND);
    const std::vector<vrell::RotozoomCall> c = calls();
    vrell::draw_rotozoom_batch(target.get(), c);
    return pixels_of(target.get());
}

// What one thread draws, worked out before anything else and kept until
// the process ends, for the checks made while it ends.
const std::vector<vrell::Color>& expected() {
    static const std::vector<vrell::Color>* pixels = new std::vector<vrell::Color>(draw(1));
    return *pixels;
}

bool draws_right(int threads, const char* where) {
    if (draw(threads) == expected()) return true;
    std::fprintf(stderr, "batch_process: %s: the batch on %d threads drew other pixels than on one\n", where, threads);
    return false;
}

// Waits for a child; false (after killing it) if it does not end within
// seconds, or ends other than with status 0.
bool child_ends_cleanly(pid_t child, const char* what, int seconds = 20) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
            if (WIFSIGNALED(status))
                std::fprintf(stderr, "batch_process: %s: the child died of signal %d\n", what, WTERMSIG(status));
            else
                std::fprintf(stderr, "batch_process: %s: the child exited with %d\n", what, WEXITSTATUS(status));
            return false;
        }
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    std::fprintf(stderr, "batch_process: %s: the child hung\n", what);
    return false;
}

// A child of a parent whose pool has workers (2, 3 and 8 of them, and the
// default) draws batches on threads and then ends the process as told.
int fork_children(bool by_return) {
    bool ok = true;
    for (const int threads : {3, 4, 9, 0}) {
        expected();
        if (!draws_right(threads, "parent before the fork")) return 1;
        // Lets the workers just started settle: the sanitizers' allocator,
        // unlike the C library's, may be left locked in the child by a
        // thread that was starting at the fork.
        usleep(20000);
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            const bool right = draws_right(threads, "child") && draws_right(2, "child");
            if (by_return) return right ? 0 : 1;  // main returns this
            std::exit(right ? 0 : 1);
        }
        ok = child_ends_cleanly(child, by_return ? "fork-return" : "fork-exit") && ok;
        ok = draws_right(threads, "parent after the fork") && ok;
    }
    return ok ? 0 : 1;
}

// Drawn from an atexit handler registered before the first batch, so it
// runs after everything the batches made on their way has been destroyed.
void draw_at_exit() {
    if (!draws_right(4, "atexit handler")) _exit(1);
}

// Destroyed after everything made after main started.
struct DrawsWhenDestroyed {
    bool armed = false;
    ~DrawsWhenDestroyed() {
        if (armed && !draws_right(4, "static destructor")) _exit(1);
    }
} draws_when_destroyed;

// Main returns while a thread draws batch after batch, a few times over
// since where exactly it is then differs from run to run. The target is
// and the calls are never freed, so only the library's own state is at
// stake.
int main_returns_while_drawing() {
    for (int run = 0; run < 20; ++run) {
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            static vrell::Image* target = make_image(SIZE, SIZE, BACKGROUND).release();
            static const std::vector<vrell::RotozoomCall>* c = new std::vector<vrell::RotozoomCall>(calls());
            static std::atomic<int> drawn{0};
            vrell::rotozoom_set_threads(4);
            std::thread([] {
                for (;;) {
                    vrell::draw_rotozoom_batch(target, *c);
                    drawn.fetch_add(1);
                }
            }).detach();
            while (drawn.load() < 3) usleep(100);
            usleep(static_cast<useconds_t>(run * 97));
            std::exit(0);  // as returning from main does
        }
        if (!child_ends_cleanly(child, "detached")) return 1;
    }
    return 0;
}

// Several threads drawing batches at once: one has the pool, the others
// draw on their own threads, and every batch comes out whole.
int callers_at_once() {
    expected();
    vrell::rotozoom_set_threads(4);
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&wrong] {
            const std::vector<vrell::RotozoomCall> c = calls();
            for (int i = 0; i < 20; ++i) {
                ImagePtr target = make_image(SIZE, SIZE, BACKGROUND);
                vrell::draw_rotozoom_batch(target.get(), c);
                if (pixels_of(target.get()) != expected()) wrong.fetch_add(1);
            }
        });
    for (std::thread& t : callers) t.join();
    if (wrong.load() == 0) return 0;
    std::fprintf(stderr, "batch_process: callers: %d of 80 batches drew other pixels than one thread\n", wrong.load());
    return 1;
}

// With its affinity cut to a few cores before the pool first sizes itself,
// the default thread count is that many cores.
int affinity_sizes_the_pool() {
    unsetenv("VRELL_THREADS");
    cpu_set_t mine;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return 1;
    cpu_set_t few;
    CPU_ZERO(&few);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 3; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &few);
            ++kept;
        }
    if (sched_setaffinity(0, sizeof few, &few) != 0) return 1;
    const int expected_threads = kept == 1 ? 1 : kept;
    const int threads = vrell::rotozoom_threads();
    if (threads == expected_threads) return 0;
    std::fprintf(stderr, "batch_process: affinity: %d cores may be used, the pool would have %d threads\n", kept,
                 threads);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fork-exit") return fork_children(false);
    if (mode == "fork-return") return fork_children(true);
    if (mode == "atexit") {
        std::atexit(draw_at_exit);
        expected();
        return draws_right(4, "main") ? 0 : 1;
    }
    if (mode == "static") {
        expected();
        draws_when_destroyed.armed = true;
        return draws_right(4, "main") ? 0 : 1;
    }
    if (mode == "detached") return main_returns_while_drawing();
    if (mode == "callers") return callers_at_once();
    if (mode == "affinity") return affinity_sizes_the_pool();
    std::fprintf(stderr, "batch_process: unknown mode '%s'\n", mode.c_str());
    return 2;
}
