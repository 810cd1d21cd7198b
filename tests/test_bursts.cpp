// The burst table and the rings it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "demo/bursts.h"
#include "demo/demo.h"
#include "headless_screen.h"
#include <vrell/runtime/rounding.h>
#include <vrell/runtime/image.h>

using namespace vrell;

namespace {
struct BurstTable : ::testing::Test {
    void SetUp() override { burst_count = 0; }
    void TearDown() override { burst_count = 0; }
    void add_with_life(double x, std::int32_t life) {
        burst_add(x, 0.0);
        bursts[burst_count - 1].life = life;
    }
};

TEST_F(BurstTable, AddAppendsAFreshBurst) {
    burst_add(12.0, 34.0);
    ASSERT_EQ(burst_count, 1);
    EXPECT_EQ(bursts[0].x, 12.0);
    EXPECT_EQ(bursts[0].y, 34.0);
    EXPECT_EQ(bursts[0].radius, 0.0);
    EXPECT_EQ(bursts[0].life, 200);
}

TEST_F(BurstTable, AddOnAFullTableChangesNothing) {
    for (int i = 0; i < MAX_BURSTS; ++i) burst_add(i, i);
    burst_add(-1.0, -1.0);
    EXPECT_EQ(burst_count, MAX_BURSTS);
    EXPECT_EQ(bursts[MAX_BURSTS - 1].x, MAX_BURSTS - 1.0);
}

TEST_F(BurstTable, UpdateOnAnEmptyTableDoesNothing) {
    bursts[0] = {1.0, 2.0, 3.0, 4};
    burst_update();
    EXPECT_EQ(burst_count, 0);
    EXPECT_EQ(bursts[0].radius, 3.0);
    EXPECT_EQ(bursts[0].life, 4);
}

TEST_F(BurstTable, LastUpdateGrowsOnceMoreThenRemoves) {
    add_with_life(1.0, 2);
    add_with_life(2.0, 1);
    bursts[1].radius = 40.0;
    burst_update();
    ASSERT_EQ(burst_count, 1);
    EXPECT_EQ(bursts[0].x, 1.0);
    EXPECT_EQ(bursts[0].life, 1);
    EXPECT_EQ(bursts[1].radius, 44.0);  // the removed record, swapped out of the live slots
    EXPECT_EQ(bursts[1].life, 0);
}

TEST_F(BurstTable, SeveralDeathsInOneUpdateAreAllRemoved) {
    add_with_life(1.0, 1);
    add_with_life(2.0, 5);
    add_with_life(3.0, 1);
    add_with_life(4.0, 1);  // swapped into slot 0, examined again, removed too
    add_with_life(5.0, 1);
    burst_update();
    ASSERT_EQ(burst_count, 1);
    EXPECT_EQ(bursts[0].x, 2.0);
}

TEST_F(BurstTable, NewestMovesIntoTheFirstSlotWhenTheOldestDies) {
    add_with_life(1.0, 1);
    add_with_life(2.0, 50);
    add_with_life(3.0, 60);
    burst_update();
    ASSERT_EQ(burst_count, 2);
    EXPECT_EQ(bursts[0].x, 3.0);  // drawn first from now on, under the others
    EXPECT_EQ(bursts[1].x, 2.0);
}

// A sprite that is transparent but for a white block at its centre draws one
// dot per ring position, so each dot shows how often it was blended.
struct RingDrawing : ::testing::Test {
    HeadlessScreen screen;
    Image* dot_sprite = nullptr;

    void SetUp() override {
        burst_count = 0;
        dot_sprite = image_create(16, 16);
        ASSERT_NE(dot_sprite, nullptr);
        for (int y = 6; y < 10; ++y)
            for (int x = 6; x < 10; ++x) image_pixel(dot_sprite, x, y) = 0xFFFFFFFFu;
        sprite_image = dot_sprite;
        std::fill(screen_pixels(), screen_pixels() + 800 * 600, 0xFF000000u);
    }
    void TearDown() override {
        burst_count = 0;
        sprite_image = nullptr;
        image_destroy(dot_sprite);
    }
    Color pixel(int x, int y) const { return screen_pixels()[y * 800 + x]; }
};

TEST_F(RingDrawing, DrawWithoutBurstsLeavesTheScreen) {
    screen_lock();
    burst_draw(sprite_image);
    screen_unlock();
    EXPECT_TRUE(std::all_of(screen_pixels(), screen_pixels() + 800 * 600, [](Color c) { return c == 0xFF000000u; }));
}

TEST_F(RingDrawing, RingHas65SpritesWithTheFirstSpotDrawnTwice) {
    burst_add(400.0, 300.0);
    bursts[0].radius = 280.0;  // dots 27 px apart: no two overlap
    screen_lock();
    burst_draw(sprite_image);
    screen_unlock();
    // Opacity 100 over opaque black: once (255 * 100) >> 8 = 99; twice 159.
    EXPECT_EQ(pixel(680, 300), 0xFF9F9F9Fu);  // angle 0 and angle 64 pi / 32
    EXPECT_EQ(pixel(120, 300), 0xFF636363u);  // angle pi: once
    EXPECT_EQ(pixel(400, 20), 0xFF636363u);   // angle 3 pi / 2: once
    EXPECT_EQ(pixel(400, 300), 0xFF000000u);  // nothing at the centre
    // 64 distinct dots in all.
    int dots = 0;
    for (int i = 0; i < 64; ++i) {
        const double a = i * 0.09817477042468103;
        const int x = round_to_int32(std::cos(a) * 280.0 + 400.0);
        const int y = round_to_int32(std::sin(a) * 280.0 + 300.0);
        if (y >= 0 && y < 600 && pixel(x, y) != 0xFF000000u) ++dots;
    }
    EXPECT_EQ(dots, 64);
}
}  // namespace
