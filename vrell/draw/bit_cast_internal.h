#pragma once

// std::bit_cast where the standard library has it; otherwise the same
// conversion through memcpy (some libraries this builds against lack it).

#include <bit>
#include <cstring>
#include <type_traits>

namespace vrell {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
    static_assert(std::is_trivially_constructible_v<To>, "bit_cast needs a default-constructible target here");
    To to;
    std::memcpy(&to, &from, sizeof(To));
    return to;
}
#endif

}  // namespace vrell
