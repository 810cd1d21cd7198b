// What a page gives the blitter: the path VRELL_SIMD chooses (set from the
// page's query) and a thread count the build can start. The expected values
// come from the environment the test page sets: VRELL_EXPECT_PATH and
// VRELL_EXPECT_THREADS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include "rotozoom_images.h"

using namespace vrell;

namespace {

std::string expected(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

TEST(WebPlatform, TheEnvironmentChoosesThePath) {
    const std::string path = expected("VRELL_EXPECT_PATH");
    ASSERT_FALSE(path.empty()) << "the page set no VRELL_EXPECT_PATH";
    EXPECT_EQ(rotozoom_path_name(rotozoom_active_path()), path);
#if defined(__wasm_simd128__)
    EXPECT_NE(rotozoom_rows(RotozoomPath::sse4), nullptr) << "SIMD128 takes the SSE4.1 path";
#endif
    EXPECT_EQ(rotozoom_rows(RotozoomPath::avx2), nullptr);
}

TEST(WebPlatform, TheThreadCountIsOneTheBuildCanStart) {
    const std::string threads = expected("VRELL_EXPECT_THREADS");
    if (threads.empty()) GTEST_SKIP() << "the page set no VRELL_EXPECT_THREADS";
    EXPECT_EQ(rotozoom_threads(), std::atoi(threads.c_str()));
    // A batch asked to draw on more threads than the build has draws, and
    // draws what one call after another does.
    rotozoom_set_threads(8);
    std::vector<RotozoomCall> calls;
    for (int i = 0; i < 200; ++i)
        calls.push_back({(i * 37) % 64, (i * 53) % 48, nullptr, 0.5f + (i % 5) * 0.25f, 1.0f, i * 0.1f, -1,
                         40 + i % 200});
    ImagePtr source = make_image(13, 9, 0xFF20A040u);
    for (std::int32_t y = 0; y < 9; ++y)
        for (std::int32_t x = 0; x < 13; ++x)
            image_pixel(source.get(), x, y) =
                (x + y) % 5 == 0 ? MASK_COLOR : 0xFF000000u | static_cast<Color>(x * 19 + y * 23) * 0x010101u;
    for (RotozoomCall& c : calls) c.image = source.get();
    ImagePtr batch_target = make_image(64, 48, 0xFF102030u);
    ImagePtr one_by_one = make_image(64, 48, 0xFF102030u);
    draw_rotozoom_batch(batch_target.get(), calls);
    for (const RotozoomCall& c : calls)
        draw_rotozoom(one_by_one.get(), c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.transparent,
                      c.opacity);
    rotozoom_set_threads(0);
    EXPECT_EQ(image_slots(batch_target.get()), image_slots(one_by_one.get()));
}

}  // namespace
