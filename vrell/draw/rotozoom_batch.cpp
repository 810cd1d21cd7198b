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
// Below this estimated work a batch is not worth waking the workers for,
// nor are fewer calls worth setting up on several threads.
constexpr std::int64_t SPLIT_WORK = 20000;
constexpr int SPLIT_CALLS = 64;
constexpr int BANDS_PER_THREAD = 3;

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

// Work shared by the calling thread (participant 0) and the workers
// (participants 1 to count - 1): each runs task(context, participant).
struct Task {
    void (*run)(void* context, int participant);
    void* context;
};

// Workers that sleep on a condition variable between tasks.
struct Pool {
    std::mutex caller;  // one batch at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::vector<std::thread> workers;
    Task task{};
    int participants = 0;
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

    void work(int participant) {
        std::uint64_t seen = 0;
        for (;;) {
            Task current{};
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping) return;
                seen = generation;
                if (participant >= participants) continue;
                current = task;
            }
            current.run(current.context, participant);
            std::lock_guard<std::mutex> lock(mutex);
            if (--pending == 0) finished.notify_one();
        }
    }

    // Runs t on count participants and returns when all are done.
    void run(const Task& t, int count) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (static_cast<int>(workers.size()) < count - 1) {
                const int participant = static_cast<int>(workers.size()) + 1;
                workers.emplace_back([this, participant] { work(participant); });
            }
            task = t;
            participants = count;
            pending = count - 1;
            ++generation;
        }
        wake.notify_all();
        t.run(t.context, 0);
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return pending == 0; });
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

void pool_run(const Task& t, int participants) {
    Pool& p = pool();
    const std::lock_guard<std::mutex> one(p.caller);
    p.run(t, participants);
}

// One batch: its calls, set up in slices by every participant, then its
// bands, which the participants take one at a time until none is left.
struct Batch {
    RotozoomPixels dst;
    RotozoomRows rows;
    std::span<const RotozoomCall> calls;
    std::vector<RotozoomSetup>* setups;
    std::vector<unsigned char>* drawn;  // whether setup i draws anything
    int participants;
    const std::int32_t* bands;  // band i covers rows bands[i] to bands[i + 1] - 1
    int band_count;
    std::atomic<int> next_band{0};
};

void set_up_slice(void* context, int participant) {
    Batch& b = *static_cast<Batch*>(context);
    const std::size_t n = b.calls.size();
    const std::size_t first = n * static_cast<std::size_t>(participant) / static_cast<std::size_t>(b.participants);
    const std::size_t last = n * static_cast<std::size_t>(participant + 1) / static_cast<std::size_t>(b.participants);
    for (std::size_t i = first; i < last; ++i) {
        const RotozoomCall& c = b.calls[i];
        (*b.drawn)[i] = rotozoom_setup(b.dst, c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.transparent,
                                       c.opacity, (*b.setups)[i]);
    }
}

void draw_band(const Batch& b, int band) {
    const std::int32_t first = b.bands[band];
    const std::int32_t last = b.bands[band + 1];
    if (first >= last) return;
    const std::size_t n = b.calls.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!(*b.drawn)[i]) continue;
        const RotozoomSetup& call = (*b.setups)[i];
        if (call.bottom <= first || call.top >= last) continue;
        b.rows(b.dst, call, first, last);
    }
}

void draw_bands(void* context, int) {
    Batch& b = *static_cast<Batch*>(context);
    for (int band = b.next_band.fetch_add(1); band < b.band_count; band = b.next_band.fetch_add(1)) draw_band(b, band);
}

// Cuts rows 0 to height - 1 into at most want bands of about equal estimated
// work: each row costs its set-up and its span's width (the sprite's
// clipped bounding width) for every call that covers it.
int cut_bands(const RotozoomPixels& dst, const std::vector<RotozoomSetup>& calls,
              const std::vector<unsigned char>& drawn, int want, std::vector<std::int64_t>& work,
              std::vector<std::int32_t>& bands) {
    const std::int32_t h = dst.height;
    work.assign(static_cast<std::size_t>(h) + 1, 0);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!drawn[i]) continue;
        const RotozoomSetup& c = calls[i];
        const std::int32_t top = std::max(c.top, 0);
        const std::int32_t bottom = std::min(c.bottom, h);
        if (top >= bottom) continue;
        const std::int64_t width = std::max(0, std::min(c.right, dst.width) - std::max(c.left, 0));
        const std::int64_t per_row = ROW_COST + width;
        work[static_cast<std::size_t>(top)] += per_row;
        work[static_cast<std::size_t>(bottom)] -= per_row;
        total += per_row * (bottom - top);
    }
    if (total == 0) return 0;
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
bool sources_overlap(const RotozoomPixels& dst, const std::vector<RotozoomSetup>& calls,
                     const std::vector<unsigned char>& drawn) {
    const auto* begin = reinterpret_cast<const unsigned char*>(dst.pixels);
    const auto* end = begin + static_cast<std::size_t>(dst.height) * static_cast<std::size_t>(dst.row_words) * 4;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!drawn[i]) continue;
        const RotozoomSetup& c = calls[i];
        const auto* s = reinterpret_cast<const unsigned char*>(c.src.pixels);
        const auto* e = s + static_cast<std::size_t>(c.src.height) * static_cast<std::size_t>(c.src.row_words) * 4;
        if (s < end && begin < e) return true;
    }
    return false;
}

// Gives each keyed call whose source is not drawn on the bands of its
// source, each source's taken once, when its calls cover enough pixels to
// pay for the pass. Sources are told apart by their pixels' geometry.
void attach_unkeyed_bands(const RotozoomPixels& dst, std::vector<RotozoomSetup>& calls,
                          const std::vector<unsigned char>& drawn, std::vector<UnkeyedBands>& store) {
    constexpr std::size_t MAX_SOURCES = 32;
    struct Source {
        RotozoomPixels src;
        std::int64_t area;
        bool usable;
    };
    Source sources[MAX_SOURCES];
    std::size_t count = 0;
    const auto same = [](const RotozoomPixels& a, const RotozoomPixels& b) {
        return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.row_words == b.row_words;
    };
    // The sources and the area their calls cover; then their bands.
    std::size_t last = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!drawn[i] || !calls[i].keyed) continue;
        const RotozoomPixels& src = calls[i].src;
        if (last >= count || !same(sources[last].src, src)) {
            last = 0;
            while (last < count && !same(sources[last].src, src)) ++last;
            if (last == count) {
                if (count == MAX_SOURCES) continue;
                sources[count++] = {src, 0, !rotozoom_blocks_overlap(dst, src)};
            }
        }
        sources[last].area += rotozoom_area(dst, calls[i]);
    }
    store.resize(count);
    for (std::size_t s = 0; s < count; ++s)
        sources[s].usable = sources[s].usable && rotozoom_bands_pay(sources[s].src, sources[s].area) &&
                            rotozoom_unkeyed_bands(sources[s].src, store[s]);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!drawn[i] || !calls[i].keyed) continue;
        for (std::size_t s = 0; s < count; ++s)
            if (same(sources[s].src, calls[i].src)) {
                if (sources[s].usable) calls[i].bands = &store[s];
                break;
            }
    }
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
    // Reused from batch to batch.
    static thread_local std::vector<RotozoomSetup> setups;
    static thread_local std::vector<unsigned char> drawn;
    static thread_local std::vector<std::int64_t> work;
    static thread_local std::vector<std::int32_t> bands;
    setups.resize(calls.size());
    drawn.assign(calls.size(), 0);
    const int threads = rotozoom_threads();
    // Small batches are set up on this thread alone.
    const int setting_up = calls.size() >= static_cast<std::size_t>(SPLIT_CALLS) ? threads : 1;
    Batch batch{dst, rotozoom_rows(rotozoom_active_path()), calls, &setups, &drawn, setting_up, nullptr, 0};
    if (setting_up > 1) pool_run({set_up_slice, &batch}, setting_up);
    else set_up_slice(&batch, 0);

    static thread_local std::vector<UnkeyedBands> bands_store;
    if (rotozoom_active_path() != RotozoomPath::scalar) attach_unkeyed_bands(dst, setups, drawn, bands_store);

    const int want = sources_overlap(dst, setups, drawn) ? 1 : threads;
    // More bands than threads, taken in turn, even out what the estimate
    // misses.
    batch.band_count = cut_bands(dst, setups, drawn, want == 1 ? 1 : want * BANDS_PER_THREAD, work, bands);
    batch.bands = bands.data();
    if (batch.band_count <= 1 || want == 1) {
        for (int band = 0; band < batch.band_count; ++band) draw_band(batch, band);
        return;
    }
    batch.participants = want;
    pool_run({draw_bands, &batch}, want);
}

}  // namespace vrell
