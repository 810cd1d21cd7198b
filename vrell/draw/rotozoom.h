// draw_rotozoom: maps a source image onto the screen or another image, scaled
// separately along its two axes, rotated about its centre, optionally leaving
// out mask-coloured texels, and written with a per-call opacity.
//
//   draw_rotozoom(target, x, y, image, scale_x, scale_y, angle, transparent, opacity)
//
//   target       nullptr: the screen's frame buffer; otherwise an image with
//                the 32-byte header and 32-bit pixels
//   x, y         target column and row of the sprite's centre
//   image        the source, 32-bit pixels, either header layout
//   scale_x/_y   1.0 gives one target pixel per source pixel; anything not at
//                least 0.001 (zero, negative, NaN) becomes 0.001, so a
//                sprite is never mirrored
//   angle        radians; a positive angle turns the sprite clockwise on the
//                screen (y grows downwards); 0.0 and -0.0 skip the rotation
//   transparent  non-zero: texels whose low 24 bits are 0xFF00FF are skipped
//   opacity      1..255; 255 copies texels whole, lower values blend them;
//                anything else draws nothing
//
// Calling conditions: for the screen, a 32-bit screen is open and the caller
// holds the frame-buffer lock for the whole call (nothing is locked here).
// The screen's geometry and pixel address are asked for once per call. An
// image's header must describe its own block.
//
// The result is exact to the bit: every single-precision rounding point of
// the method is kept, so this file is built without floating-point
// contraction. Pixels are sampled from the nearest texel, with no filtering.
// The corners are placed with floor, the left and right edges of each row are
// rounded half-to-even after adding and subtracting 0.5, the row of the
// lowest corner is not drawn, and texel steps along a row use a decimal fixed
// point of 10000 units per texel.
//
// Blending, with a = opacity and Ad the destination's alpha byte (the
// texel's alpha byte never enters the arithmetic):
//   a = 255 or Ad = 0   the texel, all 32 bits
//   Ad = 255            each channel (Cd * (256 - a) + Cs * a) >> 8, alpha 255
//   Ad in 1..254        t = Ad * (256 - a), A = t + 256 * a,
//                       each channel (t * Cd + 256 * a * Cs) / A, alpha A >> 8
//
// What bad arguments do (no call crashes, hangs or writes outside its
// target, and each returns within a few milliseconds):
// - No screen open and no target, a target or source with no pixels (width
//   or height 0 or less): nothing is drawn.
// - A target whose rows do not hold width 32-bit pixels (an older-layout
//   block of 1 or 2 bytes per pixel, a pitch below 4 x width, a negative
//   pitch), or a current-layout source of that kind: nothing is drawn. An
//   older-layout source is always read as rows of width 32-bit pixels.
// - An infinite or NaN angle draws nothing. Angles are reduced into
//   [0, 6.2831853) as if by adding or subtracting 6.2831853 one step at a
//   time in single precision, at a cost independent of the angle's size and
//   with the very same result up to a magnitude of 2^27. Beyond 2^27 such a
//   step no longer changes the angle, so the double remainder by 6.2831853
//   is taken first and then reduced the same way.
// - A sprite any of whose placed corners lies 100000 or more pixels from the
//   target's origin on either axis (huge scales or positions, NaN) is not
//   drawn. The search for the sprite's bounds starts from +-100000, and this
//   keeps every conversion to an integer in range and the walk over the rows
//   short.
// - Texel coordinates are clamped into the source before every read. For
//   ordinary arguments the walk stays inside the source anyway and clamping
//   changes nothing; it only matters where rounding along a long edge would
//   step just outside.
//
// draw_rotozoom_batch(target, calls): the calls, in their order, with the very
// pixels that calling draw_rotozoom on each in turn gives. The target's rows
// are split into bands, three per thread, taken in order, their shares of the
// estimated work falling from 1.5 to 0.5 times the mean (so the last ones,
// which decide when the batch ends, are short); whoever draws a band
// replays the whole list clipped to it,
// so every pixel receives the same writes in the same order. The calling
// thread wakes the workers and goes on at once: whoever is awake sets up the
// calls in chunks, then takes the next band until none is left, and a
// worker that wakes late joins for what is left. A batch whose estimated
// work is below what waking the workers costs (some 250 sprites 13 pixels
// wide) is drawn on the calling thread alone, and a larger one on more
// threads the more work it holds. The threads are a small pool that lives
// until the process ends and sleeps while idle; their number is
// VRELL_THREADS when set (1 draws on the calling thread alone), else the
// cores the process may run on (its affinity mask, as taskset or a CPU set
// limits it), at most 16. VRELL_THREADS takes plain decimal digits from 1
// to 64; a larger number means 64, and anything else (0, -1, 1e3, 3abc,
// empty) the default; both are reported on stderr. While another thread's
// batch has the pool, a batch is drawn on its own thread. A forked child
// gets a pool of its own, and a batch drawn while the process ends (an
// atexit handler, a static destructor) draws as any other. For the screen
// the geometry and the frame-buffer address are asked for once, on the
// calling thread, which also holds the lock; the workers only write pixels.
// A batch whose sources overlap the target is drawn on the calling thread
// alone.
//
// draw_rotozoom and the batch pick the fastest exact way to walk a row that
// the CPU has (AVX-512 where the system also saves its registers, AVX2,
// SSE4.1, or plain code); VRELL_SIMD=scalar, sse4, avx2 or avx512 forces
// one. Asking for one the CPU lacks falls back to the next plainer one; any
// other value is reported in one line on stderr and ignored. Every way
// writes the same pixels.
#pragma once

#include <cstdint>
#include <span>

#include <vrell/runtime/image.h>

namespace vrell {

void draw_rotozoom(Image* target, std::int32_t x, std::int32_t y, const Image* image, float scale_x,
                   float scale_y, float angle, std::int32_t transparent, std::int32_t opacity);

// The arguments of one draw_rotozoom call after the target.
struct RotozoomCall {
    std::int32_t x;
    std::int32_t y;
    const Image* image;
    float scale_x;
    float scale_y;
    float angle;
    std::int32_t transparent;
    std::int32_t opacity;
};

void draw_rotozoom_batch(Image* target, std::span<const RotozoomCall> calls);

}  // namespace vrell
