// draw_rotozoom_batch: the calls set up once on the calling thread, then
// drawn in row bands by a pool of worker threads, each band clipped to its
// rows and replaying every call in order.
#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vrell {

namespace {

constexpr int MAX_THREADS = 64;
constexpr int DEFAULT_MAX_THREADS = 8;
// Estimated cost of a row's set-up, in pixels walked.
constexpr std::int64_t ROW_COST = 24;
// Below this estimated work a batch is not worth waking the workers for.
constexpr std::int64_t SPLIT_WORK = 20000;

std::atomic<int> forced_threads{0};

int default_threads() {
    static const int threads = [] {
        if (const char* env = std::getenv("VRELL_THREADS")) {
            const int n = std::atoi(env);
            if (n >= 1) return std::min(n, MAX_THREADS);
        }
        const unsigned cores = std::thread::hardware_concurrency();
        return cores <= 1 ? 1 : std::min(static_cast<int>(cores), DEFAULT_MAX_THREADS);
    }();
    return threads;
}

// One batch as the workers see it.
struct Job {
    RotozoomPixels dst;
    RotozoomRows rows;
    const RotozoomSetup* calls;
    std::size_t count;
    const std::int32_t* bands;  // band i covers rows bands[i] to bands[i + 1] - 1
};

void draw_band(const Job& job, int band) {
    const std::int32_t first = job.bands[band];
    const std::int32_t last = job.bands[band + 1];
    if (first >= last) return;
    for (std::size_t i = 0; i < job.count; ++i) {
        const RotozoomSetup& call = job.calls[i];
        if (call.bottom <= first || call.top >= last) continue;
        job.rows(job.dst, call, first, last);
    }
}

// Workers that sleep on a condition variable between batches. Worker k draws
// band k + 1; the calling thread draws band 0 and then waits for the rest.
struct Pool {
    std::mutex caller;  // one batch at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::vector<std::thread> workers;
    const Job* job = nullptr;
    int bands = 0;
    std::uint64_t generation = 0;
    int pending = 0;
    bool stopping = false;

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers) t.join();
    }

    void work(int index) {
        std::uint64_t seen = 0;
        for (;;) {
            const Job* current = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping) return;
                seen = generation;
                if (index + 1 >= bands) continue;
                current = job;
            }
            draw_band(*current, index + 1);
            std::lock_guard<std::mutex> lock(mutex);
            if (--pending == 0) finished.notify_one();
        }
    }

    void run(const Job& j, int band_count) {
        const std::lock_guard<std::mutex> one(caller);
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (static_cast<int>(workers.size()) < band_count - 1) {
                const int index = static_cast<int>(workers.size());
                workers.emplace_back([this, index] { work(index); });
            }
            job = &j;
            bands = band_count;
            pending = band_count - 1;
            ++generation;
        }
        wake.notify_all();
        draw_band(j, 0);
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return pending == 0; });
        job = nullptr;
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

// Cuts rows 0 to height - 1 into at most want bands of about equal estimated
// work: each row costs its set-up and its span's width (the sprite's
// clipped bounding width) for every call that covers it.
int cut_bands(const RotozoomPixels& dst, const std::vector<RotozoomSetup>& calls, int want,
              std::vector<std::int64_t>& work, std::vector<std::int32_t>& bands) {
    const std::int32_t h = dst.height;
    work.assign(static_cast<std::size_t>(h) + 1, 0);
    std::int64_t total = 0;
    for (const RotozoomSetup& c : calls) {
        const std::int32_t top = std::max(c.top, 0);
        const std::int32_t bottom = std::min(c.bottom, h);
        if (top >= bottom) continue;
        const std::int64_t width = std::max(0, std::min(c.right, dst.width) - std::max(c.left, 0));
        const std::int64_t per_row = ROW_COST + width;
        work[static_cast<std::size_t>(top)] += per_row;
        work[static_cast<std::size_t>(bottom)] -= per_row;
        total += per_row * (bottom - top);
    }
    if (total < SPLIT_WORK) want = 1;
    want = std::min<int>(want, h);
    bands.assign(1, 0);
    std::int64_t running = 0;
    std::int64_t row_work = 0;
    for (std::int32_t r = 0; r < h && static_cast<int>(bands.size()) < want; ++r) {
        row_work += work[static_cast<std::size_t>(r)];
        running += row_work;
        // The next border once the rows so far hold this band's share.
        if (running * want >= total * static_cast<std::int64_t>(bands.size())) bands.push_back(r + 1);
    }
    bands.push_back(h);
    return static_cast<int>(bands.size()) - 1;
}

// Whether any source's pixel block overlaps the target's pixel rows.
bool sources_overlap(const RotozoomPixels& dst, const std::vector<RotozoomSetup>& calls) {
    const auto* begin = reinterpret_cast<const unsigned char*>(dst.pixels);
    const auto* end = begin + static_cast<std::size_t>(dst.height) * static_cast<std::size_t>(dst.row_words) * 4;
    for (const RotozoomSetup& c : calls) {
        const auto* s = reinterpret_cast<const unsigned char*>(c.src.pixels);
        const auto* e = s + static_cast<std::size_t>(c.src.height) * static_cast<std::size_t>(c.src.row_words) * 4;
        if (s < end && begin < e) return true;
    }
    return false;
}

}  // namespace

int rotozoom_threads() {
    const int forced = forced_threads.load();
    return forced > 0 ? forced : default_threads();
}

void rotozoom_set_threads(int threads) { forced_threads.store(std::clamp(threads, 0, MAX_THREADS)); }

void draw_rotozoom_batch(Image* target, std::span<const RotozoomCall> calls) {
    if (calls.empty()) return;
    const RotozoomPixels dst = rotozoom_target(target);
    if (dst.pixels == nullptr) return;
    // Reused from batch to batch; a batch is drawn by one caller at a time.
    static thread_local std::vector<RotozoomSetup> setups;
    static thread_local std::vector<std::int64_t> work;
    static thread_local std::vector<std::int32_t> bands;
    setups.clear();
    for (const RotozoomCall& c : calls) {
        RotozoomSetup s;
        if (rotozoom_setup(dst, c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.transparent, c.opacity, s))
            setups.push_back(s);
    }
    if (setups.empty()) return;
    const int want = sources_overlap(dst, setups) ? 1 : rotozoom_threads();
    const int band_count = cut_bands(dst, setups, want, work, bands);
    const Job job{dst, rotozoom_rows(rotozoom_active_path()), setups.data(), setups.size(), bands.data()};
    if (band_count == 1) {
        draw_band(job, 0);
        return;
    }
    pool().run(job, band_count);
}

}  // namespace vrell
