// The primitives' vector fills against their plain ones: every length up to a
// few stores at every start within a store's width, between guard pages, and
// seeded random filled boxes and discs on padded targets, opaque (filled)
// and translucent (blended one by one); every pixel slot must agree.
#include <gtest/gtest.h>

#include <vector>

#include "guarded_block.h"
#include "headless_screen.h"
#include "rotozoom_images.h"
#include "rotozoom_random.h"
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/raster_internal.h>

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

std::vector<Color> draw_shape(Random r, bool vectors) {
    const std::int32_t w = r.range(1, 200), h = r.range(1, 80);
    ImagePtr target = make_image(w, h, 0);
    Color* slots = image_pixels(target.get());
    for (std::int32_t i = 0; i < h * (target->pitch / 4); ++i) slots[i] = static_cast<Color>(r.next());
    raster_fill_uses_vectors(vectors);
    const auto coordinate = [&](std::int32_t size) { return static_cast<float>(r.range(-40, size + 40)) + 0.25f; };
    Color colour = static_cast<Color>(r.next());
    if (r.chance(70)) colour |= 0xFF000000u;
    if (r.chance(50))
        draw_box(target.get(), coordinate(w), coordinate(h), coordinate(w), coordinate(h), colour, 1);
    else
        draw_circle(target.get(), coordinate(w), coordinate(h), static_cast<float>(r.range(0, 120)), colour, 1);
    return image_slots(target.get());
}

TEST(RasterFill, FilledBoxesAndDiscsDrawWhatThePlainFillDraws) {
    HeadlessScreen screen;
    if (!raster_fill_uses_vectors(true)) GTEST_SKIP() << "this CPU has no vector fill";
    Random r{0xF111};
    for (int i = 0; i < 2000; ++i) {
        const Random shape{r.next()};
        ASSERT_EQ(draw_shape(shape, false), draw_shape(shape, true)) << "case " << i;
    }
    raster_fill_uses_vectors(true);
}

}  // namespace
