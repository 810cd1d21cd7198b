#include <vrell/draw/thread_pool_internal.h>
#include <vrell/runtime/switch_internal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vrell {

namespace {

constexpr int DEFAULT_MAX_THREADS = 16;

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
                  "the default (one thread per core, at most 16)");
    return 0;
}

int default_threads() {
    static const int threads = [] {
        if (const int n = threads_from_environment(); n > 0) return n;
        const unsigned cores = std::thread::hardware_concurrency();
        return cores <= 1 ? 1 : std::min(static_cast<int>(cores), DEFAULT_MAX_THREADS);
    }();
    return threads;
}

}  // namespace

// Workers that sleep on a condition variable between batches. A batch wakes
// them and goes on without them: a worker joins when it wakes, and one that
// wakes after the caller closed the job goes back to sleep untouched. The
// caller waits only for the workers inside, so none reads a batch after its
// caller has returned.
struct Pool {
    std::mutex caller;  // one turn at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable left;
    std::vector<std::thread> workers;
    Job job{};      // run is null while no batch is open
    int asked = 0;  // workers 1 to asked may join the open batch
    std::uint64_t generation = 0;
    // Changed under the mutex; read without it by the caller's spin.
    std::atomic<int> inside{0};
    bool stopping = false;

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers) t.join();
    }

    void work(int number) {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            if (number > asked || job.run == nullptr) continue;
            const Job current = job;
            inside.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            current.run(current.context);
            lock.lock();
            if (inside.fetch_sub(1, std::memory_order_release) == 1) left.notify_one();
        }
    }

    // Opens job to count - 1 workers, starting any that do not exist yet.
    void open(const Job& j, int count) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (static_cast<int>(workers.size()) < count - 1) {
                const int number = static_cast<int>(workers.size()) + 1;
                workers.emplace_back([this, number] { work(number); });
            }
            job = j;
            asked = count - 1;
            ++generation;
        }
        wake.notify_all();
    }

    // Lets no more workers join, then waits for those inside to leave.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = {};
        }
        if (spin_until([&] { return inside.load(std::memory_order_acquire) == 0; })) return;
        std::unique_lock<std::mutex> lock(mutex);
        left.wait(lock, [&] { return inside.load(std::memory_order_acquire) == 0; });
    }
};

namespace {

Pool& pool() {
    static Pool p;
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

void rotozoom_set_threads(int threads) { forced_threads.store(std::clamp(threads, 0, MAX_THREADS)); }

void pool_open(PoolTurn& turn, const Job& job, int threads) {
    if (turn.pool != nullptr) return;
    Pool& p = pool();
    p.caller.lock();
    p.open(job, threads);
    turn.pool = &p;
}

void pool_close(PoolTurn& turn) {
    if (turn.pool == nullptr) return;
    turn.pool->close();
    turn.pool->caller.unlock();
    turn.pool = nullptr;
}

PoolTurn::~PoolTurn() { pool_close(*this); }

}  // namespace vrell
