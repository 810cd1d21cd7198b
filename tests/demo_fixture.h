// Runs the real demo start-up on the headless back end, from a temporary
// working directory whose parent holds the project's sprite, so that the
// demo's "../intensity.bmp" resolves as it does in a build folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "demo/bursts.h"
#include "demo/demo.h"
#include <vrell/runtime/headless.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

struct DemoFixture : ::testing::Test {
    std::filesystem::path previous_dir;
    std::filesystem::path temp_dir;
    DemoLoop loop;

    void SetUp() override {
        previous_dir = std::filesystem::current_path();
        temp_dir = std::filesystem::temp_directory_path() /
                   ("vrell-demo-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(temp_dir / "run");
        std::filesystem::copy_file(std::filesystem::path(VRELL_SOURCE_DIR) / "intensity.bmp",
                                   temp_dir / "intensity.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::current_path(temp_dir / "run");
        burst_count = 0;
        vrell::headless_select();
        ASSERT_TRUE(demo_start(0, nullptr, loop));
    }

    void TearDown() override {
        vrell::runtime_stop();
        burst_count = 0;
        vrell::image_destroy(sprite_image);  // the demo keeps it for the process; a test frees it
        sprite_image = nullptr;
        std::filesystem::current_path(previous_dir);
        std::filesystem::remove_all(temp_dir);
    }

    vrell::Color pixel(std::int32_t x, std::int32_t y) const { return vrell::screen_pixels()[y * 800 + x]; }
};
