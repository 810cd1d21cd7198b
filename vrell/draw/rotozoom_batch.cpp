// draw_rotozoom_batch: the calls set up once, then drawn in row bands, each
// band clipped to its rows and replaying every call in order. The calling
// thread and the pool's workers share both steps in one round: whoever is
// awake takes the next chunk of calls, then the next band.
#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include <vrell/runtime/thread_pool_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace vrell {

namespace {

// Estimated cost of a row's set-up, in pixels walked.
constexpr std::int64_t ROW_COST = 24;
// Below this estimated work a batch is not worth waking the workers for,
// and each further worker needs WORK_PER_THREAD more (bench_rotozoom's
// small batches show where they start to pay: from about 100 us of work on
// one thread, with the workers asleep). Fewer calls than SPLIT_CALLS are
// not worth setting up on several threads.
constexpr std::int64_t POOL_WORK = 200000;
constexpr std::int64_t WORK_PER_THREAD = 50000;
constexpr int SPLIT_CALLS = 64;
constexpr int BANDS_PER_THREAD = 3;
// Calls set up at a time by one thread.
constexpr std::size_t SETUP_CHUNK = 16;
constexpr int NOT_CUT = -1;

// The sources of a batch's keyed calls, told apart by their pixels'
// geometry, with the target area their drawn calls cover and, once that is
// known, their unkeyed shapes.
constexpr std::size_t MAX_SOURCES = 32;
constexpr std::int8_t NO_SOURCE = -1;
struct Sources {
    RotozoomPixels pixels[MAX_SOURCES];
    std::size_t count = 0;
    std::atomic<std::int64_t> area[MAX_SOURCES];
    std::shared_ptr<const UnkeyedShape> shapes[MAX_SOURCES];
};

// One batch: its calls, set up in chunks, then its bands, each taken by
// whichever thread comes first until none is left. The counters that every
// thread changes sit on cache lines of their own, away from what the threads
// only read.
struct Batch {
    RotozoomPixels dst;
    RotozoomRows rows;
    RotozoomRows plain_rows;
    std::span<const RotozoomCall> calls;
    RotozoomSetup* setups;
    // Each call's reach (all zero when it draws nothing), kept apart from
    // the set-ups so that every band's scan over the calls reads few cache
    // lines.
    ClipRect* reach;
    // For the vector paths: each call's source (or NO_SOURCE). A call's view
    // of its source's shape is found as its rows are drawn, and only when
    // the source has a shape.
    const std::int8_t* source_of;
    Sources* sources;
    // For each call a source may trim: the index of its view in any shape,
    // found once in the set-up rather than in every band the call meets.
    std::int32_t* view_index;
    int chunk_count;            // calls i * SETUP_CHUNK onwards are chunk i
    const std::int32_t* bands;  // band i covers rows bands[i] to bands[i + 1] - 1
    alignas(64) std::atomic<bool> overlap{false};  // whether a source's pixels overlap the target's
    alignas(64) std::atomic<int> next_chunk{0};
    alignas(64) std::atomic<int> chunks_done{0};
    // The bands open to the workers: NOT_CUT until the bands are cut, 0 when
    // the calling thread draws them alone.
    alignas(64) std::atomic<int> shared_bands{NOT_CUT};
    alignas(64) std::atomic<int> next_band{0};
};

// The source of call i whose shape may trim it (a keyed call on a vector
// path wide enough to trim, among the sources tracked), else NO_SOURCE.
std::int8_t trimming_source(const Batch& b, std::size_t i, const RotozoomSetup& call) {
    return b.source_of != nullptr && call.keyed && rotozoom_trim_wide_enough(call) ? b.source_of[i] : NO_SOURCE;
}

// The store of what is set up (lines that the threads drawing the last
// batch's bands hold) is asked for first, to come while the set-up runs.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("prfchw")))
#endif
void prefetch_for_writing(const void* begin, const void* end) {
    for (auto* p = static_cast<const char*>(begin); p < end; p += 64) __builtin_prefetch(p, 1);
}

// Sets up calls first to last - 1, adding the area of each source's calls
// to area.
void set_up_calls(Batch& b, std::size_t first, std::size_t last, std::int64_t (&area)[MAX_SOURCES]) {
    for (std::size_t from = first; from < last; from += SETUP_CHUNK) {
        const std::size_t count = std::min(SETUP_CHUNK, last - from);
        prefetch_for_writing(&b.setups[from], &b.setups[from + count]);
        prefetch_for_writing(&b.reach[from], &b.reach[from + count]);
        if (b.view_index != nullptr) prefetch_for_writing(&b.view_index[from], &b.view_index[from + count]);
        // Set up on the stack and stored once: the stored lines were last
        // read by other threads, and the set-up need not wait for them.
        RotozoomSetup s[SETUP_CHUNK];
        bool checked[SETUP_CHUNK];
        // The angles of the calls that pass the checks are reduced side by
        // side: each reduction is one long chain of dependent steps.
        float angles[SETUP_CHUNK];
        float reduced[SETUP_CHUNK];
        std::size_t turning[SETUP_CHUNK];
        std::size_t turns = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const RotozoomCall& c = b.calls[from + k];
            checked[k] = rotozoom_setup_checks(b.dst, c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.opacity, s[k]);
            if (checked[k] && c.angle != 0.0f) {
                turning[turns] = k;
                angles[turns++] = c.angle;
            }
        }
        rotozoom_reduce_angles(std::span(angles, turns), std::span(reduced, turns));
        float reduced_of[SETUP_CHUNK] = {};
        for (std::size_t t = 0; t < turns; ++t) reduced_of[turning[t]] = reduced[t];
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = from + k;
            const RotozoomCall& c = b.calls[i];
            b.reach[i] = ClipRect{};
            if (!checked[k] ||
                !rotozoom_setup_place(b.dst, c.x, c.y, c.angle, c.transparent, c.opacity, s[k], &reduced_of[k]))
                continue;
            const ClipRect& r = s[k].reach;
            if (r.top >= r.bottom) continue;
            b.setups[i] = s[k];
            b.reach[i] = r;
            if (const std::int8_t source = trimming_source(b, i, s[k]); source != NO_SOURCE) {
                area[source] += r.area();
                b.view_index[i] = rotozoom_unkeyed_direction(s[k]);
            }
            if (rotozoom_blocks_overlap(b.dst, s[k].src)) b.overlap.store(true, std::memory_order_relaxed);
        }
    }
}

void add_areas(Batch& b, const std::int64_t (&area)[MAX_SOURCES]) {
    if (b.sources != nullptr)
        for (std::size_t k = 0; k < b.sources->count; ++k)
            if (area[k] != 0) b.sources->area[k].fetch_add(area[k], std::memory_order_relaxed);
}

// Takes chunks of calls to set up while any are left. Each thread adds its
// calls' areas once, before its last chunk counts as done.
void set_up_chunks(Batch& b) {
    const std::size_t n = b.calls.size();
    std::int64_t area[MAX_SOURCES] = {};
    for (int chunk = b.next_chunk.fetch_add(1, std::memory_order_relaxed); chunk < b.chunk_count;) {
        const std::size_t first = static_cast<std::size_t>(chunk) * SETUP_CHUNK;
        set_up_calls(b, first, std::min(n, first + SETUP_CHUNK), area);
        const int next = b.next_chunk.fetch_add(1, std::memory_order_relaxed);
        if (next >= b.chunk_count) add_areas(b, area);
        if (b.chunks_done.fetch_add(1, std::memory_order_acq_rel) + 1 == b.chunk_count) b.chunks_done.notify_all();
        chunk = next;
    }
}

void draw_band(const Batch& b, int band) {
    const std::int32_t first = b.bands[band];
    const std::int32_t last = b.bands[band + 1];
    if (first >= last) return;
    const std::size_t n = b.calls.size();
    const auto in_band = [&](std::size_t i) { return b.reach[i].bottom > first && b.reach[i].top < last; };
    // The set-ups were written by whichever thread set them up: the next
    // call's is asked for while this one draws.
    const auto next_in_band = [&](std::size_t from) {
        while (from < n && !in_band(from)) ++from;
        return from;
    };
    for (std::size_t i = next_in_band(0), next = 0; i < n; i = next) {
        next = next_in_band(i + 1);
        if (next < n) {
            __builtin_prefetch(&b.setups[next]);
            __builtin_prefetch(reinterpret_cast<const char*>(&b.setups[next]) + sizeof(RotozoomSetup) - 1);
        }
        const RotozoomSetup& s = b.setups[i];
        // A source inside the target is read as the pixels drawn before left
        // it, row by row and pixel by pixel: only the plain walk keeps that
        // order (such a batch is drawn on the calling thread alone).
        if (b.overlap.load(std::memory_order_relaxed) && rotozoom_blocks_overlap(b.dst, s.src)) {
            b.plain_rows(b.dst, s, first, last);
            continue;
        }
        const std::int8_t source = trimming_source(b, i, s);
        const UnkeyedShape* shape = source != NO_SOURCE ? b.sources->shapes[source].get() : nullptr;
        if (shape == nullptr) {
            b.rows(b.dst, s, first, last);
        } else {
            RotozoomSetup viewed = s;
            viewed.view = &shape->views[b.view_index[i]];
            b.rows(b.dst, viewed, first, last);
        }
    }
}

void draw_bands(Batch& b, int count) {
    for (int band = b.next_band.fetch_add(1, std::memory_order_relaxed); band < count;
         band = b.next_band.fetch_add(1, std::memory_order_relaxed))
        draw_band(b, band);
}

// A worker's part: set-up chunks while any are left, then, once the bands
// are cut, bands while any are left.
void join_batch(void* context) {
    Batch& b = *static_cast<Batch*>(context);
    set_up_chunks(b);
    wait_until(b.shared_bands, [](int count) { return count != NOT_CUT; });
    draw_bands(b, b.shared_bands.load(std::memory_order_acquire));
}

// Cuts rows 0 to height - 1 into at most want bands by estimated work: each
// row costs its set-up and its span's width (the sprite's clipped bounding
// width) for every call that covers it. The bands are taken in order, so
// their shares fall from 1.5 to 0.5 times the mean: the last ones, which
// decide when the batch ends, are short, and what the estimate misses
// evens out among them.
int cut_bands(std::int32_t h, std::span<const ClipRect> reach, int want, std::vector<std::int64_t>& work,
              std::vector<std::int32_t>& bands) {
    work.assign(static_cast<std::size_t>(h) + 1, 0);
    std::int64_t total = 0;
    for (const ClipRect& r : reach) {
        if (r.top >= r.bottom) continue;
        const std::int64_t per_row = ROW_COST + std::max(0, r.right - r.left);
        work[static_cast<std::size_t>(r.top)] += per_row;
        work[static_cast<std::size_t>(r.bottom)] -= per_row;
        total += per_row * (r.bottom - r.top);
    }
    if (total == 0) return 0;
    if (total < POOL_WORK) want = 1;
    want = std::min<int>(want, h);
    // Band j's weight is first - j, from first down to a third of it; the
    // rows up to border k hold the first k weights' share of the work.
    const double first = want > 1 ? 1.5 * (want - 1) : 1.0;
    const auto weights_before = [first](int k) { return k * first - k * (k - 1) / 2.0; };
    const double all = weights_before(want);
    bands.assign(1, 0);
    std::int64_t running = 0;
    std::int64_t row_work = 0;
    for (std::int32_t r = 0; r < h && static_cast<int>(bands.size()) < want; ++r) {
        row_work += work[static_cast<std::size_t>(r)];
        running += row_work;
        // The next border once the rows so far hold the bands' shares so far.
        if (static_cast<double>(running) * all >=
            static_cast<double>(total) * weights_before(static_cast<int>(bands.size())))
            bands.push_back(r + 1);
    }
    bands.push_back(h);
    return static_cast<int>(bands.size()) - 1;
}

// Each call's source among the batch's first MAX_SOURCES ones, told apart by
// their pixels' geometry (several images may share pixels).
void find_sources(std::span<const RotozoomCall> calls, Sources& sources, std::int8_t* source_of) {
    for (std::size_t k = 0; k < sources.count; ++k) sources.shapes[k] = nullptr;
    sources.count = 0;
    const Image* last_image = nullptr;
    std::int8_t last = NO_SOURCE;
    const auto same = [](const RotozoomPixels& a, const RotozoomPixels& b) {
        return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.row_words == b.row_words;
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].image != last_image || i == 0) {
            last_image = calls[i].image;
            last = NO_SOURCE;
            const RotozoomPixels src = rotozoom_source(last_image);
            if (src.pixels != nullptr) {
                std::size_t k = 0;
                while (k < sources.count && !same(sources.pixels[k], src)) ++k;
                if (k == sources.count && k < MAX_SOURCES) {
                    sources.pixels[k] = src;
                    sources.area[k].store(0, std::memory_order_relaxed);
                    sources.shapes[k] = nullptr;
                    ++sources.count;
                }
                if (k < sources.count) last = static_cast<std::int8_t>(k);
            }
        }
        source_of[i] = last;
    }
}

// Takes the unkeyed shape of each source whose drawn keyed calls cover
// enough pixels for trimming to pay, and never of one that overlaps the
// target (drawing would change it).
void take_shapes(const RotozoomPixels& dst, Sources& sources) {
    for (std::size_t k = 0; k < sources.count; ++k) {
        const RotozoomPixels& src = sources.pixels[k];
        const std::int64_t area = sources.area[k].load(std::memory_order_relaxed);
        if (area != 0 && !rotozoom_blocks_overlap(dst, src) && rotozoom_trim_pays(src, area))
            sources.shapes[k] = rotozoom_unkeyed_shape(src, rotozoom_shape_pays_at_once(src, area));
    }
}

// Memory on whole cache lines: a chunk's set-ups (16 of 144 bytes), reach
// and view indices fill whole lines, so that threads setting up side by
// side never write the same line.
template <class T>
struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <class U>
    LineAligned(const LineAligned<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{64}); }
    bool operator==(const LineAligned&) const = default;
};
static_assert(SETUP_CHUNK * sizeof(RotozoomSetup) % 64 == 0 && SETUP_CHUNK * sizeof(ClipRect) % 64 == 0 &&
              SETUP_CHUNK * sizeof(std::int32_t) % 64 == 0);

// What a batch works in, kept by each thread from batch to batch.
struct Scratch {
    std::vector<RotozoomSetup, LineAligned<RotozoomSetup>> setups;
    std::vector<ClipRect, LineAligned<ClipRect>> reach;
    std::vector<std::int64_t> work;
    std::vector<std::int32_t> bands;
    std::vector<std::int8_t> source_of;
    std::vector<std::int32_t, LineAligned<std::int32_t>> view_index;
    Sources sources;
};

// Set once this thread's scratch is destroyed: a batch drawn after that (a
// thread-local or static destructor, an atexit handler) works in scratch of
// its own. Trivially destructible, so it can be read until the thread ends.
thread_local bool scratch_gone = false;

struct KeptScratch {
    Scratch scratch;
    ~KeptScratch() { scratch_gone = true; }
};

Scratch& batch_scratch(std::optional<Scratch>& own) {
    if (scratch_gone) return own.emplace();
    static thread_local KeptScratch kept;
    return kept.scratch;
}

// The batch's work as cut_bands counts it, from the calls alone, before any
// is set up: a sprite's diagonal bounds its width and height at any angle.
// Counts up to enough at most.
std::int64_t estimated_work(const RotozoomPixels& dst, std::span<const RotozoomCall> calls, std::int64_t enough) {
    double total = 0.0;
    for (const RotozoomCall& c : calls) {
        if (c.opacity < 1 || c.opacity > 255) continue;
        const RotozoomPixels src = rotozoom_source(c.image);
        if (src.pixels == nullptr) continue;
        // Scales that are not at least 0.001 (negative, NaN) draw at 0.001.
        const auto scale = [](float f) { return static_cast<double>(f) >= 0.001 ? static_cast<double>(f) : 0.001; };
        const double w = src.width * scale(c.scale_x);
        const double h = src.height * scale(c.scale_y);
        const double d = std::sqrt(w * w + h * h);
        if (!(d < static_cast<double>(dst.width) + dst.height)) return enough;  // huge or NaN: the set-up will tell
        total += std::min<double>(d, dst.height) * (static_cast<double>(ROW_COST) + std::min<double>(d, dst.width));
        if (total >= static_cast<double>(enough)) return enough;
    }
    return static_cast<std::int64_t>(total);
}

// The threads worth drawing the batch on: one below POOL_WORK, then one
// more for every WORK_PER_THREAD, up to rotozoom_threads(); a count set by
// rotozoom_set_threads as it is.
int batch_threads(const RotozoomPixels& dst, std::span<const RotozoomCall> calls) {
    if (rotozoom_forced_threads() > 0) return rotozoom_threads();
    const int most = rotozoom_threads();
    if (most <= 1) return 1;
    const std::int64_t work = estimated_work(dst, calls, POOL_WORK + most * WORK_PER_THREAD);
    if (work < POOL_WORK) return 1;
    return static_cast<int>(std::min<std::int64_t>(most, 1 + work / WORK_PER_THREAD));
}

}  // namespace

void draw_rotozoom_batch(Image* target, std::span<const RotozoomCall> calls) {
    if (calls.empty()) return;
    const RotozoomPixels dst = rotozoom_target(target);
    if (dst.pixels == nullptr) return;
    std::optional<Scratch> own;
    Scratch& scratch = batch_scratch(own);
    auto& [setups, reach, work, bands, source_of, view_index, sources] = scratch;
    setups.resize(calls.size());
    reach.resize(calls.size());
    const bool vectors = rotozoom_active_path() != RotozoomPath::scalar;
    if (vectors) {
        source_of.resize(calls.size());
        view_index.resize(calls.size());
        find_sources(calls, sources, source_of.data());
    }
    const int threads = batch_threads(dst, calls);
    Batch batch{dst,
                rotozoom_rows(rotozoom_active_path()),
                rotozoom_rows(RotozoomPath::scalar),
                calls,
                setups.data(),
                reach.data(),
                vectors ? source_of.data() : nullptr,
                vectors ? &sources : nullptr,
                vectors ? view_index.data() : nullptr,
                0,
                nullptr};
    PoolTurn turn;
    // A batch worth the workers wakes them before anything else and, with
    // enough calls, is set up by whoever is awake; the rest are set up here
    // alone, and a small batch is drawn here alone too.
    const bool pooled = threads > 1;
    const bool early = pooled && calls.size() >= static_cast<std::size_t>(SPLIT_CALLS);
    if (early) {
        batch.chunk_count = static_cast<int>((calls.size() + SETUP_CHUNK - 1) / SETUP_CHUNK);
        pool_open(turn, {join_batch, &batch}, threads);
        set_up_chunks(batch);
        wait_until(batch.chunks_done, [&](int done) { return done == batch.chunk_count; });
    } else {
        std::int64_t area[MAX_SOURCES] = {};
        set_up_calls(batch, 0, calls.size(), area);
        add_areas(batch, area);
    }
    if (vectors) take_shapes(dst, sources);

    const bool alone = !pooled || batch.overlap.load(std::memory_order_relaxed);
    // More bands than threads, taken in turn, even out what the estimate
    // misses and leave work for workers that wake late.
    const int count = cut_bands(dst.height, reach, alone ? 1 : threads * BANDS_PER_THREAD, work, bands);
    batch.bands = bands.data();
    const int shared = alone || count <= 1 ? 0 : count;
    batch.shared_bands.store(shared, std::memory_order_release);
    if (early) batch.shared_bands.notify_all();
    else if (shared > 0)
        pool_open(turn, {join_batch, &batch}, threads);
    if (shared > 0) draw_bands(batch, shared);
    else
        for (int band = 0; band < count; ++band) draw_band(batch, band);
    pool_close(turn);
}

}  // namespace vrell
