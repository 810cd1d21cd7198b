// The environment switches: which values are taken as they stand, and the
// one stderr line for each value that is not. Every case runs in a child
// process, since each switch is read (and reported) once per process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <vrell/draw/rotozoom_internal.h>
#include <vrell/runtime/thread_pool_internal.h>
#include <vrell/runtime/switch_internal.h>
#include <vrell/runtime/text_internal.h>

namespace {

struct ChildOutput {
    std::string result;
    std::string err;
};

std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs read in a child with name set to value (unset when value is null);
// gives what read returned and everything the child wrote on stderr.
ChildOutput run_in_child(const char* name, const char* value, const std::function<std::string()>& read) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {"pipe failed", ""};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        dup2(err[1], STDERR_FILENO);
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
        const std::string result = read();
        if (write(out[1], result.data(), result.size()) < 0) _exit(2);
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    ChildOutput output{read_all(out[0]), read_all(err[0])};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output.result = "child failed";
    return output;
}

// The switch is read twice, as a program may (the headless switch is read by
// every runtime_start): still one line at most.
std::string headless_twice() {
    vrell::headless_switch();
    const vrell::HeadlessSwitch s = vrell::headless_switch();
    if (!s.headless) return "window";
    return s.escape_after == 0 ? "headless" : "headless " + std::to_string(s.escape_after);
}

std::string threads() { return std::to_string(vrell::rotozoom_threads()); }

// Both readers of VRELL_SIMD, the blitter's and the glyph rows'.
std::string simd_both_readers() {
    const char* path = vrell::rotozoom_path_name(vrell::rotozoom_active_path());
    vrell::glyph_rows_use_vectors(true);
    return path;
}

struct Case {
    const char* value;
    std::string result;  // what the switch then gives
    bool reported;       // whether one stderr line says it is not taken
};

void expect_cases(const char* name, const std::function<std::string()>& read, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name) + "=\"" + c.value + "\"");
        const ChildOutput out = run_in_child(name, c.value, read);
        EXPECT_EQ(out.result, c.result);
        if (!c.reported) {
            EXPECT_EQ(out.err, "");
            continue;
        }
        const std::string prefix = std::string("vrell: ") + name + "=\"" + c.value + "\" ";
        EXPECT_EQ(out.err.rfind(prefix, 0), 0u) << out.err;
        EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
        EXPECT_NE(out.err.find("; using "), std::string::npos) << out.err;
    }
}

TEST(Switches, ThreadsTakeOnlyAWholeNumberFrom1To64) {
    const std::string fallback = run_in_child("VRELL_THREADS", nullptr, threads).result;
    ASSERT_GE(std::atoi(fallback.c_str()), 1);
    expect_cases("VRELL_THREADS", threads,
                 {
                     {"1", "1", false},
                     {"4", "4", false},
                     {"0004", "4", false},
                     {"64", "64", false},
                     {"65", "64", true},
                     {"4294967297", "64", true},  // would wrap to 1 in 32 bits
                     {"99999999999999999999999", "64", true},
                     {"0", fallback, true},
                     {"-1", fallback, true},
                     {"1e3", fallback, true},
                     {"3abc", fallback, true},
                     {" 4", fallback, true},
                     {"+4", fallback, true},
                     {"", fallback, true},
                     {"many", fallback, true},
                 });
}

// A value is quoted so that the report stays one short line, whatever it holds.
TEST(Switches, ReportQuotesTheValueOnOneLine) {
    const struct {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"3abc", "\"3abc\""},
        {"", "\"\""},
        {"3\n4", "\"3\\x0A4\""},
        {"a\"b\\c\x7F", "\"a\\x22b\\x5Cc\\x7F\""},
        {std::string(100, '9'), "\"" + std::string(64, '9') + "...\""},
    };
    for (const auto& c : cases) {
        const std::string line = vrell::switch_report_line("VRELL_THREADS", c.value, "is wrong", "1");
        EXPECT_EQ(line, "vrell: VRELL_THREADS=" + c.quoted + " is wrong; using 1");
    }
    // Through the switch itself: still one line.
    const ChildOutput out = run_in_child("VRELL_THREADS", "3\n4", threads);
    EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
    EXPECT_NE(out.err.find("\"3\\x0A4\""), std::string::npos) << out.err;
}

TEST(Switches, SimdTakesOnlyAPathName) {
    const std::string best = run_in_child("VRELL_SIMD", nullptr, simd_both_readers).result;
    const std::string plainest = vrell::rotozoom_path_name(vrell::RotozoomPath::scalar);
    expect_cases("VRELL_SIMD", simd_both_readers,
                 {
                     {"scalar", plainest, false},
                     {"AVX2", best, true},
                     {"scalar ", best, true},
                     {"1e3", best, true},
                     {"-1", best, true},
                     {"", best, true},
                     {"fastest", best, true},
                 });
}

TEST(Switches, HeadlessTakesAFrameCountOnOrOff) {
    expect_cases("VRELL_HEADLESS", headless_twice,
                 {
                     {"0", "window", false},
                     {"00", "window", false},
                     {"off", "window", false},
                     {"on", "headless", false},
                     {"7", "headless 7", false},
                     {"007", "headless 7", false},
                     {"2147483647", "headless 2147483647", false},
                     {"2147483648", "headless", true},
                     {"4294967297", "headless", true},
                     {"1e3", "headless", true},
                     {"3abc", "headless", true},
                     {"-1", "headless", true},
                     {"yes", "headless", true},
                     {"", "window", true},
                 });
    EXPECT_EQ(run_in_child("VRELL_HEADLESS", nullptr, headless_twice).result, "window");
}

}  // namespace
