// The primitives' solid fills, in plain stores or, where the CPU has AVX2,
// in 32-byte stores: a frame's clear and its disc write about twice the
// frame's pixels, and 16-byte stores take about twice as long.
#include <vrell/runtime/raster_internal.h>
#include <vrell/runtime/switch_internal.h>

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

bool raster_fill_uses_vectors(bool vectors) {
    fill_loop() = pick_fill(vectors);
    return fill_loop() != fill_plain;
}

}  // namespace vrell
