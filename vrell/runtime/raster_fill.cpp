// The primitives' fills: in plain stores or, where the CPU has AVX2, in
// 32-byte stores (16-byte ones took twice as long), and large ones shared
// out to the pool's threads. A frame's clear and its disc write about twice
// the frame's pixels; on one thread, after a frame drawn on many, each of
// their lines waits to be taken from another core's cache.
#include <vrell/runtime/raster_internal.h>
#include <vrell/runtime/switch_internal.h>
#include <vrell/runtime/thread_pool_internal.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vrell {

namespace {

using FillLoop = void (*)(Color* first, std::int64_t count, Color color);

void fill_plain(Color* first, std::int64_t count, Color color) {
    for (std::int64_t i = 0; i < count; ++i) first[i] = color;
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a store, aligned to 32 bytes but for the first and the last
// store, which may overlap the others: every pixel takes the same colour.
[[gnu::target("avx2")]] void fill_avx2(Color* first, std::int64_t count, Color color) {
    constexpr std::int64_t LANES = 8;
    if (count < LANES) return fill_plain(first, count, color);
    const __m256i v = _mm256_set1_epi32(static_cast<int>(color));
    Color* const last = first + count - LANES;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), v);
    auto at = reinterpret_cast<std::uintptr_t>(first + LANES) & ~std::uintptr_t{31};
    for (; at < reinterpret_cast<std::uintptr_t>(last); at += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(at), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), v);
}
#endif

// Fills of fewer pixels stay on the calling thread; the others are shared
// out in chunks of CHUNK_PIXELS or more (whole rows), when the workers are
// awake (a fill is too short to wait for a sleeping one).
constexpr std::int64_t SHARED_PIXELS = 128 * 1024;
constexpr std::int64_t CHUNK_PIXELS = 16 * 1024;

// A fill's rows in chunks, taken in turn by whoever comes.
struct RowChunks {
    SharedRows job;
    std::int64_t chunk_rows;
    std::atomic<std::int64_t> next{0};
};

void draw_chunks(void* context) {
    RowChunks& c = *static_cast<RowChunks*>(context);
    for (;;) {
        const std::int64_t from = c.job.first + c.next.fetch_add(1, std::memory_order_relaxed) * c.chunk_rows;
        if (from >= c.job.last) return;
        c.job.rows(c.job.context, from, std::min(c.job.last, from + c.chunk_rows));
    }
}

FillLoop pick_fill(bool vectors) {
#if defined(__x86_64__) || defined(__i386__)
    if (vectors && __builtin_cpu_supports("avx2")) return fill_avx2;
#endif
    (void)vectors;
    return fill_plain;
}

FillLoop& fill_loop() {
    static FillLoop loop = pick_fill(simd_switch_allows_avx2());
    return loop;
}

}  // namespace

void raster_fill(Color* first, std::int64_t count, Color color) { fill_loop()(first, count, color); }

void raster_share_rows(const SharedRows& job, std::int64_t pixels_per_row) {
    const std::int64_t rows = job.last - job.first;
    const std::int64_t pixels = rows * std::max<std::int64_t>(pixels_per_row, 1);
    if (pixels < SHARED_PIXELS) return job.rows(job.context, job.first, job.last);
    RowChunks chunks{job, std::max<std::int64_t>(1, CHUNK_PIXELS / std::max<std::int64_t>(pixels_per_row, 1))};
    const std::int64_t count = (rows + chunks.chunk_rows - 1) / chunks.chunk_rows;
    PoolTurn turn;
    pool_open_if_awake(turn, {draw_chunks, &chunks},
                       static_cast<int>(std::min<std::int64_t>(rotozoom_threads(), count)));
    draw_chunks(&chunks);
    pool_close(turn);
}

bool raster_fill_uses_vectors(bool vectors) {
    fill_loop() = pick_fill(vectors);
    return fill_loop() != fill_plain;
}

}  // namespace vrell
