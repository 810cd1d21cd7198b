// The worker threads that draw_rotozoom_batch and the primitives' large
// fills share their work with, and the waits their threads use while a
// batch is in progress.
#pragma once

#include <atomic>
#include <chrono>

namespace vrell {

constexpr int MAX_THREADS = 64;

// The number of threads the batch draws with: VRELL_THREADS (1 to 64, read
// whole; see rotozoom.h), else the cores the process may run on (its
// affinity mask), at most 16; 1 with one core. rotozoom_set_threads
// overrides it (0 restores the default) so that tests can draw with any count.
int rotozoom_threads();
void rotozoom_set_threads(int threads);
// The count rotozoom_set_threads set, 0 when none. The batch draws on a set
// count whatever its size, so that tests reach the workers with small
// batches; by default a small batch stays on the calling thread.
int rotozoom_forced_threads();

// The longest a thread spins on a batch in progress before it sleeps.
constexpr auto SPIN_TIME = std::chrono::microseconds(50);

// Spins for ready() up to spin: while a batch is in progress the wait is
// mostly shorter than a sleep and a wake. False if it is still not ready.
template <class Ready>
bool spin_until(Ready ready, std::chrono::nanoseconds spin = SPIN_TIME) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

// Waits, spinning first, until value satisfies ready; whoever changes value
// to one that does calls notify_all on it.
template <class Ready>
void wait_until(const std::atomic<int>& value, Ready ready, std::chrono::nanoseconds spin = SPIN_TIME) {
    if (spin_until([&] { return ready(value.load(std::memory_order_acquire)); }, spin)) return;
    for (int now = value.load(std::memory_order_acquire); !ready(now); now = value.load(std::memory_order_acquire))
        value.wait(now, std::memory_order_acquire);
}

// What the workers of one batch run; the caller runs its own share itself.
struct Job {
    void (*run)(void* context);
    void* context;
};

struct Pool;

// One caller's turn on the pool. While it is open, up to threads - 1
// workers may join its job; closing waits for those inside, so none reads
// the job after its caller has returned. One turn is open at a time: while
// another thread's is, pool_open opens none and returns false, and the
// caller does all the work itself (a job must allow for that, and for any
// number of workers joining). A turn closes at the latest when it goes out
// of scope.
struct PoolTurn {
    Pool* pool = nullptr;  // null while closed
    PoolTurn() = default;
    PoolTurn(const PoolTurn&) = delete;
    PoolTurn& operator=(const PoolTurn&) = delete;
    ~PoolTurn();
};

bool pool_open(PoolTurn& turn, const Job& job, int threads);
// The same, but only when the workers are awake from a turn just before:
// waking a sleeping one costs the caller about 20 us on a virtual machine
// and it comes 40 to 70 us later, which a job shorter than that never gets
// back. Opens nothing (false) otherwise.
bool pool_open_if_awake(PoolTurn& turn, const Job& job, int threads);
void pool_close(PoolTurn& turn);

}  // namespace vrell
