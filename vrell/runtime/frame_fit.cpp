/*
 * Draws a frame into a window of another size by picking the nearest frame pixel for each picture
 * pixel. The placement comes from frame_fit; the bars above, below and beside the picture are
 * blacked, then the picture is filled from top to bottom. For example, a 320 x 200 frame in a 1000
 * x 700 window is tripled to 960 x 600 at (20, 50).
 */
#include <vrell/runtime/frame_fit_internal.h>

#include <cstring>
#include <vector>

namespace vrell {

void frame_scale(const Color* frame, std::int32_t frame_w, std::int32_t frame_h, Color* window,
                 std::int32_t window_w, std::int32_t window_h, std::int32_t window_pitch) {
    const FrameFit fit = frame_fit(frame_w, frame_h, window_w, window_h);
    const auto row_at = [&](std::int32_t y) { return window + static_cast<std::ptrdiff_t>(y) * window_pitch; };
    const auto words = [](std::int32_t n) { return static_cast<std::size_t>(n) * sizeof(Color); };
    for (std::int32_t y = 0; y < fit.y; ++y) std::memset(row_at(y), 0, words(window_w));
    for (std::int32_t y = fit.y + fit.height; y < window_h; ++y) std::memset(row_at(y), 0, words(window_w));
    // An empty fit has height 0 at y 0, so the loop above has already blacked the whole window.
    if (fit.width <= 0) return;
    // The frame column each picture column shows, found once for the picture.
    std::vector<std::int32_t> column(static_cast<std::size_t>(fit.width));
    for (std::int32_t x = 0; x < fit.width; ++x)
        column[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(std::int64_t{x} * frame_w / fit.width);
    // No frame row is -1, so the first picture row is drawn from the frame and the copy below has
    // a row above it.
    std::int32_t drawn_from = -1;
    for (std::int32_t y = 0; y < fit.height; ++y) {
        Color* out = row_at(fit.y + y);
        const std::int32_t from = static_cast<std::int32_t>(std::int64_t{y} * frame_h / fit.height);
        std::memset(out, 0, words(fit.x));
        std::memset(out + fit.x + fit.width, 0, words(window_w - fit.x - fit.width));
        if (from == drawn_from) {
            // Rows that repeat a frame row copy the row above.
            std::memcpy(out + fit.x, row_at(fit.y + y - 1) + fit.x, words(fit.width));
            continue;
        }
        const Color* in = frame + static_cast<std::ptrdiff_t>(from) * frame_w;
        for (std::int32_t x = 0; x < fit.width; ++x) out[fit.x + x] = in[column[static_cast<std::size_t>(x)]];
        drawn_from = from;
    }
}

}  // namespace vrell
