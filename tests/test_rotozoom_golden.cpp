// A golden hash over thousands of seeded random draw_rotozoom calls: sizes,
// positions across every border, scales from 0.001 to 40 (and below),
// angles of any sign and size, both source layouts, opacities in and out of
// range, the colour key on and off, destinations of mixed alpha and padded
// pitch. Any change to a single pixel of any case changes the hash, so it
// guards every later optimisation of the blitter.
//
// On a mismatch, find the case that changed:
//   VRELL_GOLDEN_VERBOSE=1 tests/test_rotozoom_golden
// prints every case's arguments and hash; run it before and after a change
// and compare the two outputs (diff). If the change to the pictures is
// intended, replace GOLDEN_HASH with the "actual" value the failure prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <vrell/draw/rotozoom.h>
#include "rotozoom_images.h"
#include "rotozoom_random.h"

using namespace vrell;

namespace {

constexpr int CASES = 4000;
constexpr std::uint64_t SEED = 0x5EEDB1175EEDB117u;
constexpr std::uint64_t GOLDEN_HASH = 0xD8CC60D234BE32BDu;

Color random_colour(Random& r) {
    Color c = static_cast<Color>(r.next());
    switch (r.range(0, 3)) {  // alpha: transparent, opaque or anything
        case 0: return c & 0x00FFFFFFu;
        case 1: return c | 0xFF000000u;
        default: return c;
    }
}

float random_scale(Random& r) {
    switch (r.range(0, 15)) {
        case 0: return 0.0f;
        case 1: return -r.spread(-4, 2);
        case 2: return 1.0f;
        case 3: return static_cast<float>(r.range(1, 8));
        case 4: return r.spread(-10, -3);  // down to 0.001 and below, mostly empty
        default: return r.spread(-3, 5) * 0.625f;  // about 0.08 to 40
    }
}

float random_angle(Random& r) {
    const float sign = r.chance(50) ? 1.0f : -1.0f;
    switch (r.range(0, 15)) {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return sign * static_cast<float>(r.range(1, 8)) * 0.78539816f;  // multiples of a quarter turn
        case 3: return sign * r.spread(10, 17);                                  // clock readings
        case 4: return sign * r.spread(20, 40);                                  // beyond 2^27 too
        case 5: return r.chance(20) ? std::numeric_limits<float>::quiet_NaN()
                                    : sign * std::numeric_limits<float>::infinity();
        default: return sign * r.spread(-12, 3);
    }
}

struct Case {
    std::int32_t target_w, target_h, source_w, source_h, x, y, transparent, opacity;
    float scale_x, scale_y, angle;
    bool old_layout;
    bool changed;  // whether the call changed any pixel
};

std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001B3u;
    return hash;
}

// Draws one case and hashes the whole target, row padding included.
std::uint64_t run_case(Random& r, Case& k) {
    k.target_w = r.range(1, 70);
    k.target_h = r.range(1, 70);
    k.source_w = r.chance(10) ? 1 : r.range(1, 40);
    k.source_h = r.chance(10) ? 1 : r.range(1, 40);
    // Mostly inside the target, else anywhere across its borders.
    k.x = r.chance(75) ? r.range(0, k.target_w - 1) : r.range(-30, k.target_w + 30);
    k.y = r.chance(75) ? r.range(0, k.target_h - 1) : r.range(-30, k.target_h + 30);
    k.scale_x = random_scale(r);
    k.scale_y = r.chance(50) ? k.scale_x : random_scale(r);
    k.angle = random_angle(r);
    k.transparent = r.chance(50) ? 0 : (r.chance(50) ? -1 : 1);
    k.opacity = r.chance(30) ? 255 : (r.chance(10) ? r.range(-2, 258) : r.range(1, 254));
    k.old_layout = r.chance(25);

    ImagePtr target = make_image(k.target_w, k.target_h, 0);
    Color* slots = image_pixels(target.get());
    const Color plain = random_colour(r);
    const bool mixed = r.chance(60);  // every pixel its own colour, or one colour
    for (std::int32_t i = 0; i < k.target_h * (target->pitch / 4); ++i) slots[i] = mixed ? random_colour(r) : plain;

    ImagePtr source = make_image(k.source_w, k.source_h, 0);
    for (std::int32_t v = 0; v < k.source_h; ++v)
        for (std::int32_t u = 0; u < k.source_w; ++u)
            image_pixel(source.get(), u, v) =
                r.chance(15) ? (r.chance(50) ? MASK_COLOR : (MASK_COLOR & 0x00FFFFFFu)) : random_colour(r);
    if (k.old_layout) source = make_old_image(source.get());

    const std::vector<Color> before = image_slots(target.get());
    draw_rotozoom(target.get(), k.x, k.y, source.get(), k.scale_x, k.scale_y, k.angle, k.transparent, k.opacity);
    k.changed = image_slots(target.get()) != before;
    return fnv1a(0xCBF29CE484222325u, slots, static_cast<std::size_t>(k.target_h) * target->pitch);
}

TEST(RotozoomGolden, SeededRandomCallsMatchTheCommittedHash) {
    const char* verbose_env = std::getenv("VRELL_GOLDEN_VERBOSE");
    const bool verbose = verbose_env != nullptr && verbose_env[0] == '1';
    Random r{SEED};
    std::uint64_t total = 0xCBF29CE484222325u;
    int drawn = 0;
    for (int i = 0; i < CASES; ++i) {
        Case k{};
        const std::uint64_t hash = run_case(r, k);
        total = fnv1a(total, &hash, sizeof hash);
        if (verbose)
            std::printf("case %4d target %2dx%-2d source %2dx%-2d%s at (%d, %d) scale %a %a angle %a key %d opacity %d"
                        " hash %016llx%s\n",
                        i, k.target_w, k.target_h, k.source_w, k.source_h, k.old_layout ? " old" : "", k.x, k.y,
                        static_cast<double>(k.scale_x), static_cast<double>(k.scale_y),
                        static_cast<double>(k.angle), k.transparent, k.opacity,
                        static_cast<unsigned long long>(hash), k.changed ? "" : " (nothing drawn)");
        drawn += k.changed;
    }
    // The hash only guards what is drawn: most cases must draw something.
    EXPECT_GT(drawn, CASES / 2);
    EXPECT_EQ(total, GOLDEN_HASH) << std::hex << "actual 0x" << total << " (see the top of this file)";
}

}  // namespace
