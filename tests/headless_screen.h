// A headless runtime with an open screen for the length of one test.
#pragma once

#include <gtest/gtest.h>

#include "runtime/headless.h"
#include "runtime/runtime.h"
#include "runtime/screen.h"

struct HeadlessScreen {
    explicit HeadlessScreen(std::int32_t width = 800, std::int32_t height = 600,
                            std::int32_t flags = SCREEN_ALPHA) {
        headless_select();
        EXPECT_TRUE(runtime_start(0, nullptr)) << runtime_error();
        EXPECT_TRUE(screen_open(width, height, 32, 0, flags, 0)) << runtime_error();
    }
    ~HeadlessScreen() { runtime_stop(); }
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;
};
