#include <vrell/runtime/switch_internal.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

namespace vrell {

std::optional<std::uint64_t> switch_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (MAX - digit) / 10 ? MAX : value * 10 + digit;
    }
    return value;
}

namespace {
// The longest part of a value that a report quotes.
constexpr std::size_t QUOTED_BYTES = 64;

// value as it is quoted in a report: control bytes, quotes and backslashes
// written as \xHH so that the report stays one line, and a long value cut.
std::string quoted(std::string_view value) {
    std::string out;
    for (const char c : value.substr(0, QUOTED_BYTES)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (value.size() > QUOTED_BYTES) out += "...";
    return out;
}
}  // namespace

std::string switch_report_line(std::string_view name, std::string_view value, std::string_view problem,
                               std::string_view instead) {
    std::string line = "vrell: ";
    line.append(name).append("=\"").append(quoted(value)).append("\" ").append(problem);
    line.append("; using ").append(instead);
    return line;
}

void switch_report(std::string_view name, std::string_view value, std::string_view problem,
                   std::string_view instead) {
    // Leaked on purpose: a switch may be read from a static destructor.
    static auto* lock = new std::mutex;
    static auto* reported = new std::set<std::string, std::less<>>;
    const std::string line = switch_report_line(name, value, problem, instead) + "\n";
    {
        const std::lock_guard<std::mutex> hold(*lock);
        if (!reported->emplace(name).second) return;
    }
    std::fputs(line.c_str(), stderr);
}

HeadlessSwitch headless_switch() {
    constexpr std::int64_t MAX_FRAMES = std::numeric_limits<std::int32_t>::max();
    constexpr HeadlessSwitch WINDOW{false, 0};
    constexpr HeadlessSwitch NO_ESCAPE{true, 0};
    const char* env = std::getenv("VRELL_HEADLESS");
    if (env == nullptr) return WINDOW;
    const std::string_view value = env;
    if (value == "on") return NO_ESCAPE;
    if (value == "off") return WINDOW;
    if (const auto frames = switch_decimal(value)) {
        if (*frames == 0) return WINDOW;
        if (*frames <= static_cast<std::uint64_t>(MAX_FRAMES))
            return HeadlessSwitch{true, static_cast<std::int64_t>(*frames)};
        switch_report("VRELL_HEADLESS", value, "is more than 2147483647 frames", "headless with no Escape");
        return NO_ESCAPE;
    }
    // An empty value is most likely a variable meant to be unset; any other
    // word still asks for no window.
    if (value.empty()) {
        switch_report("VRELL_HEADLESS", value, "is empty, not a frame count, on or off", "the window");
        return WINDOW;
    }
    switch_report("VRELL_HEADLESS", value, "is not a frame count, on or off", "headless with no Escape");
    return NO_ESCAPE;
}

bool simd_switch_allows_avx2() {
    const char* simd = std::getenv("VRELL_SIMD");
    if (simd == nullptr) return true;
    const std::string_view name = simd;
    if (name == "scalar" || name == "sse4") return false;
    if (name != "avx2" && name != "avx512")
        switch_report("VRELL_SIMD", name, "is not one of scalar, sse4, avx2, avx512", "the best the CPU has");
    return true;
}

}  // namespace vrell
