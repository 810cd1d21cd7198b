// The slowest single call a fuzzer made, printed at exit as
// "slowest call: 1.234 ms (name) of N calls" (run_fuzzer.sh shows the line).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct SlowestCall {
    double seconds = 0.0;
    const char* name = "none";
    std::uint64_t calls = 0;
};

inline SlowestCall& slowest_call() {
    static SlowestCall slowest;
    return slowest;
}

inline void slowest_call_report() {
    const SlowestCall& s = slowest_call();
    std::fprintf(stderr, "slowest call: %.3f ms (%s) of %llu calls\n", s.seconds * 1e3, s.name,
                 static_cast<unsigned long long>(s.calls));
}

// Call once from LLVMFuzzerInitialize.
inline void slowest_call_report_at_exit() { std::atexit(slowest_call_report); }

// Runs call(), timing it; name must outlive the process (a literal).
template <typename Call>
void timed_call(const char* name, Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SlowestCall& s = slowest_call();
    ++s.calls;
    if (seconds > s.seconds) {
        s.seconds = seconds;
        s.name = name;
    }
}
