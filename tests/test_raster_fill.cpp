// The primitives' vector fills against their plain ones: every length up to a
// few stores at every start within a store's width, between guard pages, and
// seeded random filled boxes and discs on padded targets, opaque (filled)
// and translucent (blended one by one); every pixel slot must agree. Large
// fills shared out to threads: every row drawn once, and the same pixels as
// on one thread.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "guarded_block.h"
#include "headless_screen.h"
#include "rotozoom_images.h"
#include "rotozoom_random.h"
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/raster_internal.h>
#include <vrell/runtime/thread_pool_internal.h>

using namespace vrell;

namespace {

TEST(RasterFill, EveryLengthAndStartFillsItsPixelsAndNoOthers) {
    if (!raster_fill_uses_vectors(true)) GTEST_SKIP() << "this CPU has no vector fill";
    constexpr int MOST = 70;
    for (const bool guard_before : {false, true}) {
        GuardedBlock block((MOST + 8) * sizeof(Color), guard_before);
        ASSERT_NE(block.data, nullptr);
        auto* words = reinterpret_cast<Color*>(block.data);
        for (int start = 0; start < 8; ++start)
            for (int count = 0; start + count <= MOST + 8 && count <= MOST; ++count) {
                // Guarded behind: the fill ends at the block's end; before: it
                // starts at start.
                Color* first = guard_before ? words + start : words + (MOST + 8) - count - start;
                std::vector<Color> want(MOST + 8);
                for (int i = 0; i < MOST + 8; ++i) want[i] = words[i] = 0x01010101u * static_cast<Color>(i);
                for (int i = 0; i < count; ++i) want[first - words + i] = 0xFF8888FFu;
                raster_fill(first, count, 0xFF8888FFu);
                ASSERT_EQ(std::vector<Color>(words, words + MOST + 8), want)
                    << "start " << start << ", count " << count << (guard_before ? ", guard before" : "");
            }
    }
}

// A w x h target of random slots with shapes filled boxes and discs on it,
// in random colours (opaque or translucent), reaching up to margin beyond it.
std::vector<Color> draw_filled(Random r, std::int32_t w, std::int32_t h, int shapes, std::int32_t margin,
                               std::int32_t most_radius) {
    ImagePtr target = make_image(w, h, 0);
    Color* slots = image_pixels(target.get());
    for (std::int32_t i = 0; i < h * (target->pitch / 4); ++i) slots[i] = static_cast<Color>(r.next());
    const auto coordinate = [&](std::int32_t size) {
        return static_cast<float>(r.range(-margin, size + margin)) + 0.25f;
    };
    for (int k = 0; k < shapes; ++k) {
        Color colour = static_cast<Color>(r.next());
        if (r.chance(60)) colour |= 0xFF000000u;
        if (r.chance(50))
            draw_box(target.get(), coordinate(w), coordinate(h), coordinate(w), coordinate(h), colour, 1);
        else
            draw_circle(target.get(), coordinate(w), coordinate(h), static_cast<float>(r.range(0, most_radius)), colour,
                        1);
    }
    return image_slots(target.get());
}

TEST(RasterFill, FilledBoxesAndDiscsDrawWhatThePlainFillDraws) {
    HeadlessScreen screen;
    if (!raster_fill_uses_vectors(true)) GTEST_SKIP() << "this CPU has no vector fill";
    Random r{0xF111};
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t w = r.range(1, 200), h = r.range(1, 80);
        const Random shape{r.next()};
        raster_fill_uses_vectors(false);
        const std::vector<Color> plain = draw_filled(shape, w, h, 1, 40, 120);
        raster_fill_uses_vectors(true);
        ASSERT_EQ(plain, draw_filled(shape, w, h, 1, 40, 120)) << "case " << i;
    }
}

// A fill is shared out only to workers still awake from a turn just before:
// one is opened and closed, as a batch or another fill would.
void wake_workers() {
    PoolTurn turn;
    pool_open(turn, {[](void*) {}, nullptr}, rotozoom_threads());
}

TEST(RasterRows, ALargeFillSharedOutDrawsEveryRowOnceOnSeveralThreads) {
    struct Rows {
        std::int64_t first, last, pixels_per_row;
        bool slow;  // rows slow enough that the workers wake before the caller is done
    };
    const Rows cases[] = {{3, 402, 800, true},     {0, 599, 800, false}, {5, 1000, 7000, false},
                          {0, 0, 1 << 20, false},  {7, 9, 50000, false}, {0, 9, 800, false}};
    rotozoom_set_threads(4);
    for (const Rows& c : cases) {
        std::set<std::thread::id> threads;
        // The workers' part hangs on the scheduler: a thread descheduled
        // between the wake and the fill finds them asleep, so a slow fill
        // tries a few times before it counts as not shared.
        for (int attempt = 0; attempt < (c.slow ? 5 : 1) && threads.size() < 2; ++attempt) {
            std::vector<int> drawn(static_cast<std::size_t>(c.last) + 1, 0);
            threads.clear();
            std::mutex m;
            wake_workers();
            raster_rows(c.first, c.last, c.pixels_per_row, [&](std::int64_t y) {
                if (c.slow) std::this_thread::sleep_for(std::chrono::microseconds(50));
                const std::lock_guard<std::mutex> hold(m);
                ++drawn[static_cast<std::size_t>(y)];
                threads.insert(std::this_thread::get_id());
            });
            for (std::int64_t y = 0; y <= c.last; ++y)
                ASSERT_EQ(drawn[static_cast<std::size_t>(y)], y >= c.first ? 1 : 0)
                    << "rows " << c.first << " to " << c.last << ", row " << y;
        }
        if (c.slow) {
            EXPECT_GT(threads.size(), 1u);
        }
        // Fewer pixels than pay for the workers stay on the calling thread.
        if ((c.last - c.first + 1) * c.pixels_per_row < 100000) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
    // Workers asleep long since: the fill does not wait for them to wake.
    wake_workers();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::set<std::thread::id> threads;
    raster_rows(0, 399, 800, [&](std::int64_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    rotozoom_set_threads(0);
}

// Large boxes and discs, opaque and translucent, partly off the target.
TEST(RasterRows, LargeBoxesAndDiscsOnThreadsDrawWhatOneThreadDraws) {
    HeadlessScreen screen;
    Random r{0x5A4ED};
    for (int i = 0; i < 40; ++i) {
        const std::int32_t w = r.range(400, 900), h = r.range(300, 600);
        const Random shapes{r.next()};
        rotozoom_set_threads(1);
        const std::vector<Color> one = draw_filled(shapes, w, h, 3, 200, 600);
        for (const int threads : {2, 5, 16}) {
            rotozoom_set_threads(threads);
            wake_workers();
            ASSERT_EQ(one, draw_filled(shapes, w, h, 3, 200, 600)) << "case " << i << ", " << threads << " threads";
        }
        rotozoom_set_threads(0);
    }
}

}  // namespace
