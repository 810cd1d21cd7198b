// Internal: the text printer's tab rule, shared with its tests.
#pragma once

#include <cstdint>

namespace vrell {

// The pen's x after a tab from x: the smallest multiple of 40 greater than
// x + 2, computed in double precision as floor((x + 2) / 40.0 + 1.0) * 40.0.
std::int64_t tab_stop(std::int64_t x);

}  // namespace vrell
