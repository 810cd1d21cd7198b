// A headless runtime with an open screen for the length of one test.
#pragma once

#include <gtest/gtest.h>

#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

// Ties the runtime to the object's scope, so a test fixture holding one as a member starts and
// stops it around each test.
struct HeadlessScreen {
    explicit HeadlessScreen(std::int32_t width = 800, std::int32_t height = 600,
                            std::int32_t flags = vrell::SCREEN_ALPHA) {
        vrell::headless_select();
        // EXPECT records a failure without leaving the constructor, so screen_open still runs
        // after a failed start.
        EXPECT_TRUE(vrell::runtime_start(0, nullptr)) << vrell::runtime_error();
        EXPECT_TRUE(vrell::screen_open(width, height, 32, 0, flags, 0)) << vrell::runtime_error();
    }
    ~HeadlessScreen() { vrell::runtime_stop(); }
    // A copy would call runtime_stop a second time.
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;
};
