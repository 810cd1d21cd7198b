#include <vrell/runtime/thread_pool_internal.h>
#include <vrell/runtime/switch_internal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace vrell {

namespace {

constexpr int DEFAULT_MAX_THREADS = 16;
// Workers between turns spin through a gap up to this long (see Pool).
constexpr auto MOST_IDLE_SPIN = std::chrono::microseconds(250);

std::atomic<int> forced_threads{0};

// VRELL_THREADS, or 0 when it is unset or gives no count. Only plain digits
// count: atoi would take 3abc as 3 and 4294967297 as 1.
int threads_from_environment() {
    const char* env = std::getenv("VRELL_THREADS");
    if (env == nullptr) return 0;
    const auto n = switch_decimal(env);
    if (n && *n >= 1 && *n <= MAX_THREADS) return static_cast<int>(*n);
    if (n && *n > MAX_THREADS) {
        switch_report("VRELL_THREADS", env, "is more than 64 threads", "64");
        return MAX_THREADS;
    }
    switch_report("VRELL_THREADS", env, "is not a number from 1 to 64",
                  "the default (one thread per core it may use, at most 16)");
    return 0;
}

// The cores this process may run on: its affinity mask (which taskset,
// cgroup cpusets and container limits set), read with a mask large enough
// for any machine; else the cores the machine has.
int usable_cores() {
#if defined(__linux__)
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const bool read = sched_getaffinity(0, size, set) == 0;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        const bool mask_too_small = !read && errno == EINVAL;
        CPU_FREE(set);
        if (read) return count;
        if (!mask_too_small) break;
    }
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

int default_threads() {
    static const int threads = [] {
        if (const int n = threads_from_environment(); n > 0) return n;
        const int cores = usable_cores();
        return cores <= 1 ? 1 : std::min(cores, DEFAULT_MAX_THREADS);
    }();
    return threads;
}

}  // namespace

// Workers that sleep between batches on the round counter. Opening a turn
// wakes them and goes on without them: a worker joins when it wakes, if the
// turn is still open, and one that comes after the turn closed goes back to
// sleep untouched. Closing waits only for the workers inside, so none reads
// a job after its caller has returned.
//
// A worker that falls asleep between turns comes back 40 to 170 us after the
// next opens (an idle core of a virtual machine wakes slowly, and the wakes
// go out in a chain), by when the caller has set up most of the batch alone.
// So a worker spins on through the gap the last two turns left between them,
// when that gap was short (a program drawing batch after batch, a frame's
// other work between them): a gap up to MOST_IDLE_SPIN is spun through, a
// longer one (a frame's sleep) gets SPIN_TIME only. Only a batch's gap
// counts: a frame's fills come right after each other and before its
// batch, and the spin they would teach would not reach that batch.
//
// A pool is never destroyed: its workers are detached and it lives until
// the process ends, so a batch drawn while the process ends (from an atexit
// handler, a static destructor, or a thread still running when main
// returns) finds it whole. A forked child has none of its parent's workers
// and may have inherited its locks held: it makes a pool of its own.
struct Pool {
    const pid_t pid;
    Pool* const inherited;  // the parent's, kept reachable in a forked child
    std::mutex caller;      // held by the open turn
    int workers = 0;        // changed only by the open turn
    Job job{};
    int asked = 0;  // workers 1 to asked may join the open turn
    // Joining and closing meet in one order (sequentially consistent): a
    // worker counts itself inside and then looks whether the turn is open;
    // the caller closes it and then looks who is inside.
    std::atomic<bool> open{false};
    // When the last turn closed, and how long a worker spins between turns.
    std::chrono::steady_clock::time_point closed_at{};
    std::atomic<std::int64_t> idle_spin_ns{std::chrono::nanoseconds(SPIN_TIME).count()};
    alignas(64) std::atomic<int> round{0};
    alignas(64) std::atomic<int> inside{0};

    Pool(pid_t made_in, Pool* parent) : pid(made_in), inherited(parent) {}

    // seen: the round before the one this worker was started for, so that
    // it joins that one however late it starts.
    void work(int number, int seen) {
        // seen is the round last woken for, so a round opened while this
        // worker was still leaving the one before is joined at once.
        for (;;) {
            const std::chrono::nanoseconds spin(idle_spin_ns.load(std::memory_order_relaxed));
            wait_until(round, [seen](int now) { return now != seen; }, spin);
            seen = round.load(std::memory_order_acquire);
            // Each worker woken wakes two more: a wake can take tens of
            // microseconds to arrive (an idle core of a virtual machine) and
            // costs the waker about as much, so the caller pays for one only,
            // and 15 workers are all awake after four wakes in a row, not 15.
            round.notify_one();
            round.notify_one();
            inside.fetch_add(1);
            if (open.load() && number <= asked) job.run(job.context);
            if (inside.fetch_sub(1) == 1) inside.notify_all();
        }
    }

    // Starts workers up to count - 1 as far as the system lets it, then
    // opens job to them.
    // learn_gap: whether the gap before this turn sets the workers' spin
    // (a batch's turn does; a fill's, which comes between a frame's other
    // turns, leaves the spin the batches taught).
    void open_to(const Job& j, int count, bool learn_gap) {
        for (; workers < count - 1; ++workers) {
            try {
                std::thread([this, number = workers + 1, seen = round.load()] { work(number, seen); }).detach();
            } catch (const std::system_error&) {
                break;
            }
        }
        if (learn_gap) {
            const auto gap = std::chrono::steady_clock::now() - closed_at;
            const auto spin = gap + SPIN_TIME <= MOST_IDLE_SPIN ? gap + SPIN_TIME : SPIN_TIME;
            idle_spin_ns.store(std::chrono::nanoseconds(spin).count(), std::memory_order_relaxed);
        }
        job = j;
        asked = std::min(count - 1, workers);
        open.store(true);
        round.fetch_add(1, std::memory_order_release);
        round.notify_one();
    }

    // Whether the workers still spin after the last turn (they have been
    // started, and the time since it closed is within their spin, less a
    // margin for those that left it early).
    bool awake() const {
        const auto idle = std::chrono::steady_clock::now() - closed_at;
        const std::chrono::nanoseconds spin(idle_spin_ns.load(std::memory_order_relaxed));
        return workers > 0 && idle + std::chrono::microseconds(5) < spin;
    }

    // Lets no more workers join, then waits for those inside to leave.
    void close() {
        open.store(false);
        wait_until(inside, [](int n) { return n == 0; });
        closed_at = std::chrono::steady_clock::now();
    }
};

namespace {

std::atomic<Pool*> current_pool{nullptr};

// The pool of this process, made at its first use here.
Pool* pool() {
    const pid_t me = getpid();
    Pool* p = current_pool.load(std::memory_order_acquire);
    if (p != nullptr && p->pid == me) return p;
    Pool* fresh = new Pool(me, p);
    if (current_pool.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;  // another thread of this process made it first
    return p;
}

}  // namespace

int rotozoom_threads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A page built without threads cannot start one, whatever was asked.
    return 1;
#endif
    const int forced = forced_threads.load();
    return forced > 0 ? forced : default_threads();
}

int rotozoom_forced_threads() { return forced_threads.load(); }

void rotozoom_set_threads(int threads) { forced_threads.store(std::clamp(threads, 0, MAX_THREADS)); }

namespace {

// Opens job to the pool's workers, unless another thread's turn has them or
// (only_if_awake) they are asleep. A batch's turn sets the workers' spin.
bool open_turn(PoolTurn& turn, const Job& job, int threads, bool only_if_awake) {
    if (turn.pool != nullptr) return true;
    if (threads <= 1) return false;
    Pool* p = pool();
    // Another thread's batch has the workers: this one is drawn here alone,
    // no slower than without a pool.
    if (!p->caller.try_lock()) return false;
    if (only_if_awake && !p->awake()) {
        p->caller.unlock();
        return false;
    }
    p->open_to(job, threads, !only_if_awake);
    turn.pool = p;
    return true;
}

}  // namespace

bool pool_open(PoolTurn& turn, const Job& job, int threads) { return open_turn(turn, job, threads, false); }

bool pool_open_if_awake(PoolTurn& turn, const Job& job, int threads) { return open_turn(turn, job, threads, true); }

void pool_close(PoolTurn& turn) {
    if (turn.pool == nullptr) return;
    turn.pool->close();
    turn.pool->caller.unlock();
    turn.pool = nullptr;
}

PoolTurn::~PoolTurn() { pool_close(*this); }

}  // namespace vrell
