// Internal: the glyph drawing's fast path, for its tests.
#pragma once

namespace vrell {

// Glyphs wholly inside the canvas in an opaque colour are written a row at a
// time: with AVX2 selects where the CPU has them (unless VRELL_SIMD is scalar
// or sse4), else with SSE2 or plain code. Both write the same pixels. Asks
// for the vector rows (true) or the plain ones; returns whether the vector
// rows are now in use.
bool glyph_rows_use_vectors(bool vectors);

}  // namespace vrell
