// Internal: reading the library's environment switches (VRELL_THREADS,
// VRELL_SIMD, VRELL_HEADLESS). A value is taken only when it is one of the
// switch's forms as a whole: "3abc" is not 3, "4294967297" does not wrap to 1.
// A value that is not taken is reported in one line on stderr, naming the
// variable, the value and what is used instead, once per variable and process,
// however often the switch is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrell {

// The number that text spells in plain decimal digits (leading zeros allowed;
// no sign, space, point or exponent), or nothing when it is not one. Numbers
// beyond the 64-bit range read as UINT64_MAX, so a caller's upper bound still
// sees them as too large.
std::optional<std::uint64_t> switch_decimal(std::string_view text);

// The one line switch_report writes, without its line feed:
//   vrell: VRELL_THREADS="3abc" is not a number from 1 to 64; using 15
std::string switch_report_line(std::string_view name, std::string_view value, std::string_view problem,
                               std::string_view instead);

// Writes switch_report_line to stderr unless a line for name was written
// before in this process. Safe to call from any thread.
void switch_report(std::string_view name, std::string_view value, std::string_view problem,
                   std::string_view instead);

// Whether VRELL_SIMD lets the text and image draws use their AVX2 rows
// where the CPU has them: not for scalar or sse4 (as the blitter keeps to
// those), yes for avx2, avx512 or no value; any other value is reported and
// taken as no value.
bool simd_switch_allows_avx2();

// What VRELL_HEADLESS asks for (its forms are listed in headless.h).
struct HeadlessSwitch {
    bool headless = false;
    std::int64_t escape_after = 0;  // presents before a queued Escape; 0: none
};
HeadlessSwitch headless_switch();

}  // namespace vrell
