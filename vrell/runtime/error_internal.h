// Internal: how the library's modules record why a call failed, for
// runtime_error() to give.
#pragma once

#include <string>

namespace vrell {

// Replaces the reason that runtime_error() gives.
void runtime_set_error(std::string why);

}  // namespace vrell
