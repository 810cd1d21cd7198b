// Internal: where a frame buffer appears in a window of another size. The
// window shows the frame scaled by the largest whole factor that fits, or,
// when not even the frame's own size fits, by the largest factor that does,
// nearest-neighbour, centred on black.
#pragma once

#include <algorithm>
#include <cstdint>

#include <vrell/runtime/color.h>

namespace vrell {

// The picture's rectangle in window pixels.
struct FrameFit {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

constexpr FrameFit frame_fit(std::int32_t frame_w, std::int32_t frame_h, std::int32_t window_w,
                             std::int32_t window_h) {
    FrameFit fit;
    if (frame_w <= 0 || frame_h <= 0 || window_w <= 0 || window_h <= 0) return fit;
    const std::int64_t whole = std::min(window_w / frame_w, window_h / frame_h);
    if (whole >= 1) {
        fit.width = static_cast<std::int32_t>(frame_w * whole);
        fit.height = static_cast<std::int32_t>(frame_h * whole);
    } else if (std::int64_t{window_w} * frame_h <= std::int64_t{window_h} * frame_w) {
        fit.width = window_w;
        fit.height = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::int64_t{frame_h} * window_w / frame_w));
    } else {
        fit.height = window_h;
        fit.width = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::int64_t{frame_w} * window_h / frame_h));
    }
    fit.x = (window_w - fit.width) / 2;
    fit.y = (window_h - fit.height) / 2;
    return fit;
}

// The frame pixel that window pixel (x, y) shows, in *frame_x, *frame_y;
// false when (x, y) lies outside the picture.
constexpr bool frame_point(const FrameFit& fit, std::int32_t frame_w, std::int32_t frame_h, std::int32_t x,
                           std::int32_t y, std::int32_t* frame_x, std::int32_t* frame_y) {
    if (x < fit.x || y < fit.y || x >= fit.x + fit.width || y >= fit.y + fit.height) return false;
    *frame_x = static_cast<std::int32_t>(std::int64_t{x - fit.x} * frame_w / fit.width);
    *frame_y = static_cast<std::int32_t>(std::int64_t{y - fit.y} * frame_h / fit.height);
    return true;
}

// Draws the frame (pitch frame_w words) into a window-sized picture (pitch
// window_pitch words) as frame_fit places it, black around it.
void frame_scale(const Color* frame, std::int32_t frame_w, std::int32_t frame_h, Color* window,
                 std::int32_t window_w, std::int32_t window_h, std::int32_t window_pitch);

}  // namespace vrell
