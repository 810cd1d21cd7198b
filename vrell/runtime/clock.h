// Time: a steady clock, sleeping, the time of day and number formatting.
#pragma once

#include <cstdint>
#include <string>

namespace vrell {

// Seconds on a steady clock counted from runtime_start. Readings stay small,
// so angles derived from them keep their fine grain in single precision.
double clock_seconds();

// Suspends the thread for ms milliseconds (nothing for 0 or less).
void sleep_ms(std::int32_t ms);

// Local time of day as "hh:mm:ss", 24-hour.
std::string time_of_day();

// A number as text: an integral value as its decimal digits (minus sign when
// negative, no decimal point); others with up to 15 significant digits.
std::string number_text(double value);

}  // namespace vrell
