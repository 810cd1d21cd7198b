/*
 * Forwards clock, sleep and local-time requests to the back end once the runtime has started;
 * before that they give 0, no wait and 00:00:00. Number formatting needs no runtime.
 */
#include <vrell/runtime/clock.h>

#include <cmath>
#include <cstdio>

#include <vrell/runtime/backend_internal.h>

namespace vrell {

double clock_seconds() {
    const RuntimeCore& core = runtime_core();
    return core.started ? core.backend->clock() : 0.0;
}

void sleep_ms(std::int32_t ms) {
    const RuntimeCore& core = runtime_core();
    if (core.started && ms > 0) core.backend->sleep(ms);
}

std::string time_of_day() {
    int h = 0, m = 0, s = 0;
    const RuntimeCore& core = runtime_core();
    if (core.started) core.backend->local_time(&h, &m, &s);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
    return text;
}

std::string number_text(double value) {
    char text[32];
    // The bound keeps the cast within long long. 1e18 itself takes the other branch and prints as
    // 1e+18; -0.0 passes here and loses its sign.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace vrell
