// Internal: where the runtime's primitives write their pixels, and how.
// Shared by the shape primitives and the glyph drawing.
#pragma once

#include <algorithm>
#include <cstdint>

#include <vrell/runtime/color.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/screen.h>

namespace vrell {

// d + floor((s - d) * a / 256) on each of red, green and blue; d keeps its
// alpha byte. C++20 defines >> on a negative value as the floor division.
constexpr Color primitive_blend(Color d, Color s) {
    const std::int32_t a = static_cast<std::int32_t>(s >> 24);
    Color out = d & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::int32_t dc = static_cast<std::int32_t>((d >> shift) & 0xFFu);
        const std::int32_t sc = static_cast<std::int32_t>((s >> shift) & 0xFFu);
        out |= static_cast<Color>(dc + (((sc - dc) * a) >> 8)) << shift;
    }
    return out;
}

// A target opened for one primitive call: its canvas, whether colours are
// blended, and whether the call took the screen lock itself.
struct RasterTarget {
    Canvas canvas;
    Color color;
    bool blend;
    bool took_lock;
};

// Opens the target for drawing in color. The canvas has null pixels when
// there is nothing to draw on (no screen); the primitive then draws nothing.
inline RasterTarget raster_begin(Image* target, Color color) {
    RasterTarget t{target_canvas(target), color, false, false};
    if (!canvas_holds_32bit_rows(t.canvas)) t.canvas.pixels = nullptr;
    t.blend = (color >> 24) < 255u && screen_alpha_aware();
    if (target == nullptr && t.canvas.pixels != nullptr && !screen_locked()) {
        screen_lock();
        t.took_lock = true;
    }
    return t;
}

// Closes the target; rows top to bottom are those the call may have drawn
// in, so that a window is sent only those when the call took the lock.
inline void raster_end(RasterTarget& t, std::int64_t top = 0, std::int64_t bottom = INT64_MAX) {
    if (t.took_lock) {
        top = std::max<std::int64_t>(top, 0);
        bottom = std::min<std::int64_t>(bottom, t.canvas.height - 1);
        if (top > bottom) top = bottom = 0;  // nothing drawn: the least to send
        screen_unlock(static_cast<std::int32_t>(top), static_cast<std::int32_t>(bottom));
    }
    t.took_lock = false;
}

// Writes the colour at (x, y) when that pixel lies inside the canvas.
inline void raster_put(const RasterTarget& t, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= t.canvas.width || y >= t.canvas.height) return;
    Color& p = t.canvas.pixels[y * (t.canvas.pitch / 4) + x];
    p = t.blend ? primitive_blend(p, t.color) : t.color;
}

// Writes color over count pixels from first on: with AVX2 stores where the
// CPU has them (unless VRELL_SIMD is scalar or sse4), else plain ones. A
// frame's clear and disc are most of what a frame writes outside its sprites.
void raster_fill(Color* first, std::int64_t count, Color color);
// For the fill's tests: asks for the vector stores (true) or the plain ones;
// returns whether the vector stores are now in use.
bool raster_fill_uses_vectors(bool vectors);

// Rows first to last - 1 of a fill, shared out in chunks to whichever
// threads take them: each calls rows(context, from, to) on its chunks.
struct SharedRows {
    std::int64_t first;
    std::int64_t last;
    void (*rows)(void* context, std::int64_t from, std::int64_t to);
    void* context;
};
// Draws the rows on the calling thread and the pool's workers, when they
// hold enough pixels to pay for waking them, else on the calling thread
// alone. Returns when every row is drawn.
void raster_share_rows(const SharedRows& job, std::int64_t pixels_per_row);

// Calls row(y) for each row y from first to last (inclusive), which hold
// at most pixels_per_row pixels each; rows are drawn on several threads at
// once when there are enough pixels, so row(y) touches only row y.
template <class Row>
void raster_rows(std::int64_t first, std::int64_t last, std::int64_t pixels_per_row, Row row) {
    const auto rows = [](void* context, std::int64_t from, std::int64_t to) {
        for (std::int64_t y = from; y < to; ++y) (*static_cast<Row*>(context))(y);
    };
    if (first <= last) raster_share_rows({first, last + 1, rows, &row}, pixels_per_row);
}

// Writes the colour over columns x0..x1 (inclusive) of row y, clipped.
inline void raster_span(const RasterTarget& t, std::int64_t x0, std::int64_t x1, std::int64_t y) {
    if (y < 0 || y >= t.canvas.height) return;
    if (x0 < 0) x0 = 0;
    if (x1 >= t.canvas.width) x1 = t.canvas.width - 1;
    Color* row = t.canvas.pixels + y * (t.canvas.pitch / 4);
    if (!t.blend) {
        if (x0 <= x1) raster_fill(row + x0, x1 - x0 + 1, t.color);
        return;
    }
    for (std::int64_t x = x0; x <= x1; ++x) row[x] = primitive_blend(row[x], t.color);
}

}  // namespace vrell
