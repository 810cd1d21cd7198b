// The OpenGL back end's calls, recorded: every procedure makes the calls of
// its kind, in order, with the argument types and values it must, and none at
// all where no OpenGL screen is open. Built against the recorder instead of
// libGL (tests/gl.cmake); the screen is a real headless OpenGL screen, so the
// runtime sees an OpenGL mode.
#include <gtest/gtest.h>

#include <ostream>

#include <GL/gl.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "gl_recorder/gl_recorder.h"
#include <vrell/gl/gl.h>
#include <vrell/runtime/font.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {

constexpr std::int32_t INT_MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t INT_MIN32 = std::numeric_limits<std::int32_t>::min();

// Divides in double and rounds to single once, at the end: 128 gives 0.50196078..., stored as
// 0.5019608.
float channel(int byte) { return static_cast<float>(byte / 255.0); }

// A call as the tests write it: arguments as the floats, doubles or integers
// the call takes, compared exactly.
GlCall call(const char* name, std::vector<double> args = {}) { return {name, std::move(args), {}}; }
// A double rounded to single precision. Through memory: GCC 12 at -O2 folds
// a constant's float conversion inside a braced list of doubles to the
// unrounded value (4294967294.0 stays 4294967294.0).
double as_float(double v) {
    volatile float f = static_cast<float>(v);
    return f;
}
// Vertices are sent as floats, so the wanted coordinates are rounded the same way before the exact
// comparison: 4294967294 becomes 4294967296.
GlCall vertex(double x, double y) { return call("glVertex2f", {as_float(x), as_float(y)}); }
GlCall color(float r, float g, float b, float a) { return call("glColor4f", {r, g, b, a}); }

// Nine significant digits tell any two floats apart, so a failed comparison of float arguments
// shows where the streams differ.
std::string describe(const std::vector<GlCall>& calls) {
    std::string out;
    for (const GlCall& c : calls) {
        out += "  " + c.name + "(";
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            char number[40];
            std::snprintf(number, sizeof number, "%s%.9g", i ? ", " : "", c.args[i]);
            out += number;
        }
        out += ")\n";
    }
    return out;
}

// Compares names and arguments exactly and in order, but not pixels; the texture tests look at
// those themselves. The size test comes first and keeps the loop from indexing past the shorter
// list. On failure both streams are printed whole.
void expect_calls(const std::vector<GlCall>& want) {
    const std::vector<GlCall>& got = gl_recorder_calls();
    bool same = got.size() == want.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) same = got[i].name == want[i].name && got[i].args == want[i].args;
    EXPECT_TRUE(same) << "recorded:\n" << describe(got) << "wanted:\n" << describe(want);
}

// A headless OpenGL screen, opened by gl_screen, with the recording cleared.
struct GlScreen {
    // The order matters: the headless driver is chosen before the runtime starts, and the
    // recording is cleared last because gl_screen makes set-up calls of its own. The size limit is
    // put back here since a reset leaves it alone and one test changes it. The checks are EXPECT
    // because gtest's ASSERT cannot be used in a constructor.
    explicit GlScreen(std::int32_t width = 640, std::int32_t height = 480, std::int32_t flags = 0) {
        headless_select();
        EXPECT_TRUE(runtime_start(0, nullptr)) << runtime_error();
        gl_screen(width, height, flags);
        EXPECT_TRUE(screen_opengl()) << runtime_error();
        gl_recorder_reset();
        gl_recorder_set_max_texture_size(16384);
    }
    // Runs on an early return from a failed ASSERT too, so the next test starts with the runtime
    // stopped.
    ~GlScreen() { runtime_stop(); }
    // A copy would stop the runtime a second time.
    GlScreen(const GlScreen&) = delete;
    GlScreen& operator=(const GlScreen&) = delete;
};

// One case of a parameterised stream test. The drawing is kept as a function because gtest builds
// the cases before any test body has opened a screen; the test runs it later, with the screen
// open.
struct CallCase {
    const char* name;
    std::function<void()> draw;
    std::vector<GlCall> want;
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }
// The result becomes part of the test's name, so a case name must be unique in its suite and made
// of letters, digits or underscores.
std::string case_name(const testing::TestParamInfo<CallCase>& info) { return info.param.name; }

// ---- screen set-up, clear and flip ------------------------------------------

std::vector<GlCall> screen_state(double right, double bottom) {
    // Bottom is passed as the greater value and top as 0, which makes y grow downwards. The
    // callers give the size less one, so 640 x 480 expects 639 and 479.
    return {call("glDisable", {GL_DEPTH_TEST}),     call("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
            call("glEnable", {GL_BLEND}),           call("glMatrixMode", {GL_PROJECTION}),
            call("glLoadIdentity"),                 call("glOrtho", {0.0, right, bottom, 0.0, 0.0, 1.0}),
            call("glMatrixMode", {GL_MODELVIEW})};
}

// Clears the recording after the runtime has started, so that only the calls of gl_screen are
// compared. The 1 x 1 screen goes through the same steps, with 0 and 0 as its right and bottom
// edges.
TEST(GlScreenCalls, SetsTheStateAndTheProjectionOfTheSize) {
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    gl_recorder_reset();
    gl_screen(640, 480, 0);
    expect_calls(screen_state(639, 479));
    EXPECT_EQ(gl_width, 640);
    EXPECT_EQ(gl_height, 480);
    EXPECT_TRUE(screen_opengl());
    EXPECT_FALSE(screen_alpha_aware());
    // A second call repeats every step for the new mode.
    gl_recorder_reset();
    gl_screen(1, 1, 0);
    expect_calls(screen_state(0, 0));
    runtime_stop();
}

// The OpenGL flag has to be merged as a bit and not added: where the caller already passes it, 2 +
// 2 would give 4, a different flag. The second screen also shows that the alpha flag of the first
// does not linger.
TEST(GlScreenCalls, AddsTheOpenGlFlagAndPassesTheOthers) {
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    gl_screen(64, 48, SCREEN_ALPHA);  // flags 1 become 3
    EXPECT_TRUE(screen_opengl());
    EXPECT_TRUE(screen_alpha_aware());
    gl_screen(64, 48, SCREEN_OPENGL);  // already there: unchanged
    EXPECT_TRUE(screen_opengl());
    EXPECT_FALSE(screen_alpha_aware());
    runtime_stop();
}

// The size is stored even where the mode is refused, so gl_width and gl_height alone do not prove
// that a screen is open; screen_opengl does.
TEST(GlScreenCalls, ARefusedModeStoresTheSizeAndMakesNoCall) {
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    // The first element names std::pair to give the list its element type; the bare braces after
    // it convert to that type.
    for (const auto& [w, h] : {std::pair{0, 480}, {640, -1}, {INT_MIN32, INT_MIN32}}) {
        gl_recorder_reset();
        gl_screen(w, h, 0);
        EXPECT_EQ(gl_recorder_names(), "") << w << " x " << h;
        EXPECT_EQ(gl_width, w);
        EXPECT_EQ(gl_height, h);
        EXPECT_FALSE(screen_opengl());
        EXPECT_STRNE(runtime_error(), "");
    }
    runtime_stop();
    // Without a started runtime there is no mode either.
    gl_recorder_reset();
    gl_screen(640, 480, 0);
    EXPECT_EQ(gl_recorder_names(), "");
    // The last refused width was INT_MIN32, so 640 here shows that the size is stored without a
    // runtime as well.
    EXPECT_EQ(gl_width, 640);
}

// Presenting is counted by the headless driver and not by the recorder, as a flip makes no OpenGL
// call. The count must still be 0 after the flips without a screen and with a software one, then 2
// after the two on the OpenGL screen.
TEST(GlScreenCalls, FlipSwapsAnOpenGlScreenOnly) {
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    gl_flip();  // no screen: no effect
    ASSERT_TRUE(screen_open(64, 48, 32, 0, 0, 0));
    gl_flip();  // a software screen is not this layer's to present
    EXPECT_EQ(headless_present_count(), 0);
    gl_screen(64, 48, 0);
    gl_recorder_reset();
    gl_flip();
    gl_flip();
    EXPECT_EQ(headless_present_count(), 2);
    EXPECT_EQ(gl_recorder_names(), "");
    runtime_stop();
}

class GlClearCalls : public testing::TestWithParam<CallCase> {};
TEST_P(GlClearCalls, Stream) {
    // Must come before the drawing: its constructor opens the screen and then clears the
    // recording, so the stream compared below holds only what the case drew.
    GlScreen screen;
    GetParam().draw();
    expect_calls(GetParam().want);
}
// Colours are packed as alpha, red, green, blue from the top byte down. ByteOrder uses four
// different bytes so that any two swapped channels show: 0x40302010 must give red 0x30, green
// 0x20, blue 0x10 and alpha 0x40. Zero shows that a fully transparent clear is still carried out.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlClearCalls,
    testing::Values(CallCase{"HalfRed", [] { gl_clear(0x80FF0000u); },
                             {call("glClearColor", {1.0f, 0.0f, 0.0f, channel(128)}), call("glClear", {GL_COLOR_BUFFER_BIT})}},
                    CallCase{"Zero", [] { gl_clear(0); },
                             {call("glClearColor", {0.0f, 0.0f, 0.0f, 0.0f}), call("glClear", {GL_COLOR_BUFFER_BIT})}},
                    CallCase{"ByteOrder", [] { gl_clear(0x40302010u); },
                             {call("glClearColor", {channel(0x30), channel(0x20), channel(0x10), channel(0x40)}),
                              call("glClear", {GL_COLOR_BUFFER_BIT})}}),
    case_name);

// Checks the helper channel and not a drawing procedure, so that the streams which use it rest on
// a known value.
TEST(GlColour, EachByteOver255InDoubleThenFloat) {
    // 0x80 / 255 is 0.50196078..., whose float is 0.5019608.
    EXPECT_EQ(channel(128), 0.5019608f);
    EXPECT_EQ(static_cast<float>(128 / 255.0), channel(128));
}

// ---- primitives -------------------------------------------------------------

constexpr Color C = 0x80FF0000u;
// The call that C must turn into: red 1, green and blue 0, alpha 128 / 255.
const GlCall C_CALL = color(1.0f, 0.0f, 0.0f, channel(128));

// Colour, glBegin, the vertices and glEnd, so n vertices make n + 3 calls. The colour comes before
// glBegin and is sent once for the whole shape.
std::vector<GlCall> primitive(GLenum mode, std::vector<GlCall> vertices) {
    std::vector<GlCall> out{C_CALL, call("glBegin", {double(mode)})};
    out.insert(out.end(), vertices.begin(), vertices.end());
    out.push_back(call("glEnd"));
    return out;
}

class GlPrimitiveCalls : public testing::TestWithParam<CallCase> {};
TEST_P(GlPrimitiveCalls, Stream) {
    GlScreen screen;
    GetParam().draw();
    expect_calls(GetParam().want);
}
// The last argument of lines and boxes makes the second point an offset from the first when it is
// not 0: 10 + 5 gives 15. Boxes go round the rim from the first corner, as (x1, y1), (x2, y1),
// (x2, y2), (x1, y2), without sorting the corners. In the large cases a 32-bit sum would wrap:
// INT_MIN32 twice would give 0 instead of -4294967296, and INT_MIN32 - 1 would jump to the
// positive side.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlPrimitiveCalls,
    testing::Values(
        CallCase{"Point", [] { gl_point(3, -4, C); }, primitive(GL_POINTS, {vertex(3, -4)})},
        CallCase{"LineRelative", [] { gl_line(10, 10, 5, 0, C, 1); },
                 primitive(GL_LINES, {vertex(10, 10), vertex(15, 10)})},
        CallCase{"LineAbsolute", [] { gl_line(10, 10, 5, 0, C, 0); },
                 primitive(GL_LINES, {vertex(10, 10), vertex(5, 0)})},
        CallCase{"LineAnyNonZeroIsRelative", [] { gl_line(1, 2, 3, 4, C, -7); },
                 primitive(GL_LINES, {vertex(1, 2), vertex(4, 6)})},
        CallCase{"Box", [] { gl_box(0, 0, 10, 10, C, 0); },
                 primitive(GL_LINE_LOOP, {vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)})},
        CallCase{"BoxCornersUnswapped", [] { gl_box(10, 8, 2, 1, C, 0); },
                 primitive(GL_LINE_LOOP, {vertex(10, 8), vertex(2, 8), vertex(2, 1), vertex(10, 1)})},
        CallCase{"BoxFilledRelativeNegative", [] { gl_box_filled(5, 5, -3, -3, C, 1); },
                 primitive(GL_QUADS, {vertex(5, 5), vertex(2, 5), vertex(2, 2), vertex(5, 2)})},
        // The relative sums are taken in 64 bits: no wrap to the far side.
        CallCase{"RelativeSumBeyond32Bits", [] { gl_box_filled(INT_MIN32, INT_MAX32, INT_MIN32, INT_MAX32, C, 1); },
                 primitive(GL_QUADS, {vertex(-2147483648.0, 2147483647.0), vertex(-4294967296.0, 2147483647.0),
                                      vertex(-4294967296.0, 4294967294.0), vertex(-2147483648.0, 4294967294.0)})},
        CallCase{"LineRelativeSumBeyond32Bits", [] { gl_line(INT_MIN32, 0, -1, 0, C, 1); },
                 primitive(GL_LINES, {vertex(-2147483648.0, 0), vertex(-2147483649.0, 0)})}),
    case_name);

// Rim vertex counts by radius, and where the rim runs.
struct CircleCase {
    const char* name;
    std::int32_t radius;
    // Rim vertices including the closing one that repeats the first: 16, 32 or 64 steps plus one.
    // The steps divide by 4 and by 16, which the test uses to find the quarters and the step
    // angle.
    std::size_t rim;
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const CircleCase& c, std::ostream* os) { *os << c.name; }
class GlCircleCalls : public testing::TestWithParam<CircleCase> {};
// Draws each radius as an outline and as a fan. The screen is opened anew in each pass, which
// clears the recording, so the indices below start from 0 both times.
TEST_P(GlCircleCalls, RimVertices) {
    const CircleCase& c = GetParam();
    const double r = c.radius;
    for (const bool filled : {false, true}) {
        GlScreen screen;
        (filled ? gl_circle_filled : gl_circle)(100, 50, c.radius, C);
        const std::vector<GlCall>& got = gl_recorder_calls();
        const std::size_t extra = filled ? 1 : 0;
        // Three calls surround the rim: colour, glBegin and glEnd. A fan has its centre vertex as
        // well, so radius 33 filled makes 3 + 1 + 33 = 37. This is an ASSERT because the lines
        // below index the list.
        ASSERT_EQ(got.size(), 3 + extra + c.rim) << gl_recorder_names();
        EXPECT_EQ(got[0].name, "glColor4f");
        EXPECT_EQ(got[0].args, C_CALL.args);
        EXPECT_EQ(got[1].args, std::vector<double>{double(filled ? GL_TRIANGLE_FAN : GL_LINE_LOOP)});
        EXPECT_EQ(got.back().name, "glEnd");
        if (filled) {
            EXPECT_EQ(got[2].args, vertex(100, 50).args) << "the fan starts at the centre";
        }
        // Drops the colour, glBegin and, for a fan, the centre at the front, and glEnd at the
        // back.
        const std::vector<GlCall> rim(got.begin() + 2 + static_cast<std::ptrdiff_t>(extra), got.end() - 1);
        for (const GlCall& v : rim) EXPECT_EQ(v.name, "glVertex2f");
        // The first below the centre (above it for a negative radius), then
        // the right, the top and the left a quarter, a half and three
        // quarters of the way round; the last repeats the first.
        const std::size_t quarter = (c.rim - 1) / 4;
        // Exact, because the sine of 0 is 0 and its cosine 1. The quarter points get a tolerance
        // instead, since multiples of pi are not exact in floating point and floats near 261 lie
        // about 0.00003 apart.
        EXPECT_EQ(rim.front().args, vertex(100, 50 + r).args);
        EXPECT_NEAR(rim[quarter].args[0], 100 + r, 1e-4);
        EXPECT_NEAR(rim[quarter].args[1], 50, 1e-4);
        EXPECT_NEAR(rim[2 * quarter].args[1], 50 - r, 1e-4);
        EXPECT_NEAR(rim[3 * quarter].args[0], 100 - r, 1e-4);
        EXPECT_NEAR(rim.back().args[0], rim.front().args[0], 1e-4);
        EXPECT_NEAR(rim.back().args[1], rim.front().args[1], 1e-4);
        // Vertex 1 lies one step round: pi/8, pi/16 or pi/32.
        const double step = 0.3926990816987241 / static_cast<double>((c.rim - 1) / 16);
        // The angle runs from straight down towards the right, hence sine for x and cosine for y.
        // For 33 vertices the divisor is 32 / 16 = 2, so the step is pi/16.
        EXPECT_EQ(rim[1].args, vertex(100 + r * std::sin(step), 50 + r * std::cos(step)).args);
    }
}
// The radii stand on both sides of each limit: 17 vertices up to 32, 33 up to 160 and 65 from 161.
// The signed radius is what counts, so -200 gets 17 and not 65. Radius 0 still sends its whole
// rim, all on the centre.
INSTANTIATE_TEST_SUITE_P(Radii, GlCircleCalls,
                         testing::Values(CircleCase{"Zero", 0, 17}, CircleCase{"R32", 32, 17},
                                         CircleCase{"R33", 33, 33}, CircleCase{"R160", 160, 33},
                                         CircleCase{"R161", 161, 65}, CircleCase{"Negative200", -200, 17}),
                         [](const testing::TestParamInfo<CircleCase>& info) { return std::string(info.param.name); });

// ---- text -------------------------------------------------------------------

constexpr Color FG = 0xFFFFFFFFu;
constexpr Color BG = 0xFF000000u;

struct Cell {
    double x1, y1, x2, y2;  // a point has x2 = x1, y2 = y1
    bool foreground;
    // Compares the coordinates exactly, so a wanted cell must hold values that survive the trip
    // through float.
    bool operator==(const Cell&) const = default;
};

// The cells of the recording: a glColor4f, then a point or a quad.
std::vector<Cell> recorded_cells() {
    // Turns the flat recording back into cells, in drawing order. It looks ahead from each colour
    // call, so it is meant for recordings made of whole text cells and nothing else.
    const std::vector<GlCall>& got = gl_recorder_calls();
    std::vector<Cell> cells;
    // Only opaque white counts as foreground; any other colour is read as background. Tests that
    // use this therefore draw their text in FG.
    const std::vector<double> fg = color(1, 1, 1, 1).args;
    // The step depends on the shape: a point takes 4 calls (colour, glBegin, one vertex, glEnd)
    // and a quad takes 7, with four vertices.
    for (std::size_t i = 0; i < got.size();) {
        EXPECT_EQ(got[i].name, "glColor4f") << "call " << i;
        const bool foreground = got[i].args == fg;
        if (got[i + 1].args[0] == GL_POINTS) {
            EXPECT_EQ(got[i + 3].name, "glEnd");
            cells.push_back({got[i + 2].args[0], got[i + 2].args[1], got[i + 2].args[0], got[i + 2].args[1], foreground});
            i += 4;
        } else {
            EXPECT_EQ(got[i + 1].args[0], GL_QUADS);
            EXPECT_EQ(got[i + 6].name, "glEnd");
            // The first and third vertices are opposite corners and define the cell. The second
            // must be (x2, y1) and the fourth (x1, y2), which proves the quad upright and its
            // corners in order round the rim.
            const auto& a = got[i + 2].args;
            const auto& c = got[i + 4].args;
            EXPECT_EQ(got[i + 3].args, (std::vector<double>{c[0], a[1]}));
            EXPECT_EQ(got[i + 5].args, (std::vector<double>{a[0], c[1]}));
            cells.push_back({a[0], a[1], c[0], c[1], foreground});
            i += 7;
        }
    }
    return cells;
}

// One byte for each of the 14 rows, so j runs from 0 to 13.
std::uint8_t glyph_row(unsigned char ch, int j) { return font_glyph(FONT_8X14, ch)[static_cast<std::size_t>(j)]; }

// The cells of one glyph with its top-left corner at pen (px, py), scale 1.
std::vector<Cell> glyph_cells(unsigned char ch, double px, double py, bool background) {
    // Goes row by row and from left to right, and the order matters because the lists are compared
    // element by element. Bit 0 is the leftmost column: a row byte of 0x05 sets columns 0 and 2.
    // With a background all 112 cells are listed, otherwise only the set ones.
    std::vector<Cell> out;
    for (int j = 0; j < 14; ++j)
        for (int k = 0; k < 8; ++k) {
            const bool set = (glyph_row(ch, j) >> k) & 1;
            if (set || background) out.push_back({px + k, py + j, px + k, py + j, set});
        }
    return out;
}

TEST(GlTextCalls, NothingToDrawMakesNoCall) {
    GlScreen screen;
    gl_text(0, 0, "", FG, BG, 1.0);
    gl_text(0, 0, "A", FG, BG, 0.0);
    gl_text(0, 0, "A", FG, BG, -1.0);
    // NaN compares false with everything, so a guard written as scale <= 0 would let it through;
    // the scale has to be shown greater than 0.
    gl_text(0, 0, "A", FG, BG, std::nan(""));
    gl_text(0, 0, "A", FG, BG, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(gl_recorder_names(), "");
}

TEST(GlTextCalls, AtScaleOneEverySetBitIsAPoint) {
    GlScreen screen;
    // A background of 0 has alpha 0, so clear bits draw nothing.
    gl_text(10, 20, "A", FG, 0, 1.0);
    EXPECT_EQ(recorded_cells(), glyph_cells('A', 10, 20, false));
    gl_recorder_reset();
    // Every byte value but 9, 10 and 13 is a glyph, 0 and 255 included.
    gl_text(0, 0, std::string_view("\0\xFF", 2), FG, 0, 1.0);
    // The text is passed with its length of 2, as a plain literal would end at the zero byte. The
    // second glyph is wanted at x 8, so character 0 moves the pen like any other glyph.
    std::vector<Cell> want = glyph_cells(0, 0, 0, false);
    const std::vector<Cell> second = glyph_cells(255, 8, 0, false);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(recorded_cells(), want);
}

// Whether there is a background depends on its alpha alone: 0x01000000 is drawn, while 0x00FFFFFF
// is not, although its colour bits are set. The last check also relies on the space glyph having
// no set bits.
TEST(GlTextCalls, BackgroundCellsFillEveryClearBitInOrder) {
    GlScreen screen;
    gl_text(3, 4, "A ", FG, 0x01000000u, 1.0);  // almost transparent black still counts
    // The second glyph starts one column width on, at 3 + 8 = 11.
    std::vector<Cell> want = glyph_cells('A', 3, 4, true);
    const std::vector<Cell> space = glyph_cells(' ', 11, 4, true);
    want.insert(want.end(), space.begin(), space.end());
    ASSERT_EQ(want.size(), 2u * 112u);
    EXPECT_EQ(recorded_cells(), want);
    gl_recorder_reset();
    gl_text(3, 4, "\t\n\r", FG, BG, 1.0);  // pen moves draw nothing
    gl_text(3, 4, " ", FG, 0x00FFFFFFu, 1.0);  // alpha 0: no background
    EXPECT_EQ(gl_recorder_names(), "");
}

TEST(GlTextCalls, AtAnyOtherScaleEveryCellIsAQuad) {
    GlScreen screen;
    // Just off 1, which is enough to leave the path that draws points. The number of cells stays
    // the same, one for each set bit.
    gl_text(0, 0, "A", FG, 0, 1.0000001);
    const std::vector<Cell> cells = recorded_cells();
    EXPECT_EQ(cells.size(), glyph_cells('A', 0, 0, false).size());
    gl_recorder_reset();
    // Scale 2 at (10, 20): the first cell from (20, 40) to (22, 42), the
    // second glyph from screen x 36.
    gl_text(10, 20, "AB", FG, BG, 2.0);
    const std::vector<Cell> big = recorded_cells();
    ASSERT_EQ(big.size(), 224u);
    // Cell 0 belongs to bit 0 of the top row, so its colour follows from that bit. Cell 112 is the
    // first of the second glyph, as each glyph fills 8 x 14 cells: its x is (10 + 8) x 2 = 36.
    EXPECT_EQ(big[0], (Cell{20, 40, 22, 42, (glyph_row('A', 0) & 1) != 0}));
    EXPECT_EQ(big[112].x1, 36);
    EXPECT_EQ(big[112].y1, 40);
    gl_recorder_reset();
    // Scale 0.5 from x 0: column 1 spans 0 to 1 (0.5 rounds to 0), column 3
    // spans 2 to 2 (1.5 and 2 both round to 2).
    gl_text(0, 0, "A", FG, BG, 0.5);
    // Halves round to the even neighbour here; rounding them up would move the left edge of column
    // 1 from 0 to 1. Column 3 ends up with no width and is still sent, which keeps the count at
    // 112.
    const std::vector<Cell> small = recorded_cells();
    ASSERT_EQ(small.size(), 112u);
    EXPECT_EQ(small[1].x1, 0);
    EXPECT_EQ(small[1].x2, 1);
    EXPECT_EQ(small[3].x1, 2);
    EXPECT_EQ(small[3].x2, 2);
}

// Where the pen puts the glyph that follows a run of pen moves: the first
// cell (background on, so every cell is drawn) of the last glyph.
struct PenCase {
    const char* name;
    // The start is given in font units, before scaling: (10, 20) at scale 2 puts the glyph at (20,
    // 40).
    std::int32_t x, y;
    const char* text;
    double scale;
    double want_x, want_y;  // screen position of the last glyph's top-left cell
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }
class GlTextPen : public testing::TestWithParam<PenCase> {};
// The background is on, so each glyph gives 112 cells and the last glyph starts 112 before the
// end. The size check must come first, because the unsigned subtraction would wrap for a shorter
// list.
TEST_P(GlTextPen, LastGlyphLandsAt) {
    const PenCase& c = GetParam();
    GlScreen screen;
    gl_text(c.x, c.y, c.text, FG, BG, c.scale);
    const std::vector<Cell> cells = recorded_cells();
    ASSERT_GE(cells.size(), 112u);
    const Cell& first = cells[cells.size() - 112];
    // The recorded position went through float, so the wanted one is rounded too. Past 31 bits
    // that is coarse: 2147483659 and 2147483644 both become 2147483648. Those cases therefore
    // catch a wrap to the negative side, not an error of a few units.
    EXPECT_EQ(first.x1, static_cast<float>(c.want_x));
    EXPECT_EQ(first.y1, static_cast<float>(c.want_y));
}
// A tab goes to the first multiple of 70 that lies at least 3 units to the right of the pen: 67
// gives 70, 68 gives 140 and -5 gives 0. Stops are counted from 0 and not from the start of the
// text. A line feed and a carriage return each go back to the start x and 12 down, so the pair
// moves from 7 to 31. The step is less than the 14 rows of a glyph, so neighbouring lines overlap
// by two rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlTextPen,
    testing::Values(PenCase{"TabFrom0", 0, 0, "\tA", 1.0, 70, 0}, PenCase{"TabFrom67", 67, 0, "\tA", 1.0, 70, 0},
                    PenCase{"TabFrom68", 68, 0, "\tA", 1.0, 140, 0}, PenCase{"TabFrom140", 140, 0, "\tA", 1.0, 210, 0},
                    PenCase{"TabFromNegative", -5, 0, "\tA", 1.0, 0, 0},
                    PenCase{"TabCountsFromZeroNotStart", 30, 0, "A\tB", 1.0, 70, 0},
                    PenCase{"TabAfterGlyph", 0, 0, "A\tB", 1.0, 70, 0},
                    PenCase{"TabStopsScale", 0, 0, "\tA", 2.0, 140, 0},
                    PenCase{"LineFeed", 5, 7, "AB\nC", 1.0, 5, 19}, PenCase{"CarriageReturn", 5, 7, "AB\rC", 1.0, 5, 19},
                    PenCase{"CrLfIsTwoBreaks", 5, 7, "A\r\nC", 1.0, 5, 31},
                    // A line step is 12 font units at every scale: 12 x scale on the screen.
                    PenCase{"LineStepScale2", 0, 0, "A\nB", 2.0, 0, 24},
                    PenCase{"LineStepScale075", 0, 0, "A\nB", 0.75, 0, 9},
                    PenCase{"StartScales", 10, 20, "A", 2.0, 20, 40},
                    // The pen is 64-bit: glyphs past the 32-bit limit keep going right.
                    PenCase{"PenPast32Bits", INT_MAX32 - 3, INT_MAX32, "AB\nC", 1.0, 2147483644.0, 2147483659.0},
                    PenCase{"GlyphPast32Bits", INT_MAX32, 0, "AB", 1.0, 2147483655.0, 0}),
    [](const testing::TestParamInfo<PenCase>& info) { return std::string(info.param.name); });

// ---- textures ---------------------------------------------------------------

// A test image of any size, its pixels chosen by a function of (x, y).
struct TestImage {
    // Header and pixel rows in one allocation, which this object owns; the pointer from image() is
    // good only as long as the object lives.
    std::vector<std::uint8_t> block;
    Image* image() { return reinterpret_cast<Image*>(block.data()); }
    TestImage(std::int32_t w, std::int32_t h, const std::function<Color(int, int)>& pixel) {
        // Rounds the row up to a multiple of 16 bytes: 3 pixels take 12 and get 16, 65 take 260
        // and get 272. Code that takes the width for the row length then reads the wrong pixels.
        const std::int32_t pitch = (w * 4 + 15) & ~15;
        // The 32 bytes in front are the header. The filler is not zero, so that row padding copied
        // by mistake shows up in a texture.
        block.assign(32 + static_cast<std::size_t>(h) * pitch, 0xEE);
        Image header{IMAGE_TYPE, 4, w, h, pitch, {}};
        // The header has to be in place before the pixels are set, as image_pixel is handed
        // nothing but the image and can learn the pitch only from there.
        std::memcpy(block.data(), &header, sizeof header);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image_pixel(image(), x, y) = pixel(x, y);
    }
};

// Puts x in red and y in green, so a misplaced texel tells where it came from; both must stay
// below 256 where the texels are compared. The alpha of 0x80 shows that the upload replaces it
// with 255.
Color pattern(int x, int y) { return 0x80000000u | static_cast<Color>(x) << 16 | static_cast<Color>(y) << 8 | 0x5Au; }
// What the texture holds for pattern(x, y): red, green, blue, alpha 255.
std::uint32_t pattern_texel(int x, int y) { return 0xFF000000u | 0x5Au << 16 | static_cast<std::uint32_t>(y) << 8 | static_cast<std::uint32_t>(x); }

// ---- no OpenGL screen: no call at all ---------------------------------------

void every_procedure() {
    // Holds the procedures that return nothing. The two that return a texture name are called by
    // the test itself, which checks the result as well.
    gl_clear(0xFFFFFFFFu);
    gl_flip();
    gl_point(1, 1, C);
    gl_line(0, 0, 5, 5, C, 0);
    gl_box(0, 0, 5, 5, C, 1);
    gl_box_filled(0, 0, 5, 5, C, 0);
    gl_circle(10, 10, 5, C);
    gl_circle_filled(10, 10, 5, C);
    gl_text(0, 0, "Vrell", 0xFFFFFFFFu, 0xFF000000u, 2.0);
    gl_sprite(0, 0, 1, 32.0, 255);
    gl_sprite_rotated(0, 0, 1, 32.0, 1.0, 255);
}

// Takes one runtime through its states in turn, so each step builds on the one before it. The file
// and the image are valid, and a 0 from the texture procedures can then come only from the lack of
// an OpenGL screen.
TEST(GlWithoutScreen, EveryProcedureMakesNoCall) {
    const std::string path = testing::TempDir() + "gl_calls_no_screen.bmp";
    BmpFile bmp;
    bmp.data = bmp_rows({{0, 0, 255}});
    ASSERT_TRUE(bmp_write_file(path, bmp_encode(bmp)));
    TestImage one(1, 1, pattern);
    const auto try_all = [&](const char* state) {
        // Drops what the change of state recorded, such as the set-up calls of the OpenGL screen
        // that is closed again below.
        gl_recorder_reset();
        every_procedure();
        EXPECT_EQ(gl_make_texture(one.image()), 0) << state;
        EXPECT_EQ(gl_load_texture(path.c_str()), 0) << state;
        EXPECT_EQ(gl_recorder_names(), "") << state;
    };
    try_all("no runtime");
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    try_all("no screen");
    ASSERT_TRUE(screen_open(64, 48, 32, 0, SCREEN_ALPHA, 0));
    try_all("a software screen");
    gl_screen(0, 48, 0);
    try_all("a refused mode");
    gl_screen(64, 48, 0);
    screen_close();
    try_all("a closed OpenGL screen");
    runtime_stop();
    try_all("a stopped runtime");
}

std::vector<GlCall> texture_stream(double s, double name) {
    // The limit is asked for first, so a refusal leaves no texture name behind. The upload is call
    // 3 and the GLU call is 4; tests that look at pixels use these positions. The minifying filter
    // blends between mipmap levels and needs the ones that the GLU call builds.
    return {call("glGetIntegerv", {GL_MAX_TEXTURE_SIZE}),
            call("glGenTextures", {1}),
            call("glBindTexture", {GL_TEXTURE_2D, name}),
            call("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE}),
            call("gluBuild2DMipmaps", {GL_TEXTURE_2D, GL_RGBA, s, s, GL_RGBA, GL_UNSIGNED_BYTE}),
            call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR}),
            call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR})};
}

std::uint32_t texel_at(const GlCall& upload, int s, int x, int y) {
    // Here s is the side of the square, whose rows have no padding. The four bytes are read as one
    // word in the machine's order, so on a little-endian machine red is the lowest byte and alpha
    // the highest.
    std::uint32_t t;
    std::memcpy(&t, upload.pixels.data() + 4 * (static_cast<std::size_t>(y) * s + x), sizeof t);
    return t;
}

struct SquareCase {
    const char* name;
    // The side is the smallest power of two that holds the longer edge. The offsets are half of
    // what is left over, rounded down: 65 x 3 gives side 128, with (128 - 65) / 2 = 31 and (128 -
    // 3) / 2 = 62.
    std::int32_t width, height, side, offset_x, offset_y;
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const SquareCase& c, std::ostream* os) { *os << c.name; }
class GlTextureSquare : public testing::TestWithParam<SquareCase> {};
TEST_P(GlTextureSquare, CentresTheImageInAPowerOfTwo) {
    const SquareCase& c = GetParam();
    GlScreen screen;
    TestImage image(c.width, c.height, pattern);
    // A copy of the whole block, so a change to the header or the padding is noticed as well as
    // one to the pixels.
    const std::vector<std::uint8_t> before = image.block;
    const std::int32_t name = gl_make_texture(image.image());
    EXPECT_GT(name, 0);
    expect_calls(texture_stream(c.side, name));
    EXPECT_EQ(image.block, before) << "the caller's image changed";
    const std::vector<GlCall>& got = gl_recorder_calls();
    ASSERT_EQ(got.size(), 7u);
    ASSERT_EQ(got[3].pixels.size(), 4u * c.side * c.side);
    EXPECT_EQ(got[4].pixels, got[3].pixels) << "GLU gets the same texels";
    for (int y = 0; y < c.side; ++y)
        for (int x = 0; x < c.side; ++x) {
            // Goes back from the texel to the image pixel that must lie there. Outside the image
            // all four bytes must be 0, so the border of the square is transparent.
            const int ix = x - c.offset_x, iy = y - c.offset_y;
            const bool inside = ix >= 0 && ix < c.width && iy >= 0 && iy < c.height;
            ASSERT_EQ(texel_at(got[3], c.side, x, y), inside ? pattern_texel(ix, iy) : 0u) << x << ", " << y;
        }
}
// Covers sides that are already powers of two, down to 1, sides just above one (65 needs 128), and
// images that are wider than high and the reverse.
INSTANTIATE_TEST_SUITE_P(Sizes, GlTextureSquare,
                         testing::Values(SquareCase{"S64x64", 64, 64, 64, 0, 0}, SquareCase{"S100x50", 100, 50, 128, 14, 39},
                                         SquareCase{"S90x90", 90, 90, 128, 19, 19}, SquareCase{"S3x1", 3, 1, 4, 0, 1},
                                         SquareCase{"S1x1", 1, 1, 1, 0, 0}, SquareCase{"S2x2", 2, 2, 2, 0, 0},
                                         SquareCase{"S65x3", 65, 3, 128, 31, 62}, SquareCase{"S5x181", 5, 181, 256, 125, 37}),
                         [](const testing::TestParamInfo<SquareCase>& info) { return std::string(info.param.name); });

// The mask is compared with its alpha: 0xFFFF00FF turns into four zero bytes, but 0x00FF00FF comes
// out as opaque magenta. Every other pixel gets alpha 255 whatever it had, even 0x00000000. The 2
// x 2 image already is a power of two, so the upload has no border and keeps the pixels in order.
TEST(GlTextureTexels, MaskBecomesTransparentAndEverythingElseOpaque) {
    GlScreen screen;
    const Color pixels[4] = {0xFFFF00FFu, 0x00FF00FFu, 0x80123456u, 0x00000000u};
    TestImage image(2, 2, [&](int x, int y) { return pixels[y * 2 + x]; });
    gl_make_texture(image.image());
    const GlCall& upload = gl_recorder_calls().at(3);
    const std::vector<std::uint8_t> want = {0, 0, 0, 0,  255, 0, 255, 255,  0x12, 0x34, 0x56, 0xFF,  0, 0, 0, 0xFF};
    EXPECT_EQ(upload.pixels, want);
}

// The same image is passed twice on purpose: each call must make a texture of its own and not hand
// out the first one again.
TEST(GlTextureTexels, TwoCallsGiveTwoNames) {
    GlScreen screen;
    TestImage image(4, 4, pattern);
    const std::int32_t first = gl_make_texture(image.image());
    const std::int32_t second = gl_make_texture(image.image());
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
}

// The inner block ends the OpenGL screen and its runtime before the second half, which needs to
// start without either.
TEST(GlDeleteTexture, OneCallForTheNameAndNoneForZeroOrWithoutAScreen) {
    {
        GlScreen screen;
        TestImage image(4, 4, pattern);
        const std::int32_t name = gl_make_texture(image.image());
        gl_recorder_reset();
        gl_delete_texture(0);
        EXPECT_EQ(gl_recorder_names(), "");
        gl_delete_texture(static_cast<unsigned>(name));
        expect_calls({call("glDeleteTextures", {1, double(name)})});
    }
    // One recording covers both of the deletes below, and the check at the end must find it empty.
    gl_recorder_reset();
    gl_delete_texture(5);  // the runtime stopped
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    ASSERT_TRUE(screen_open(64, 48, 32, 0, SCREEN_ALPHA, 0));
    gl_delete_texture(5);  // a software screen
    runtime_stop();
    EXPECT_EQ(gl_recorder_names(), "");
}

TEST(GlTextureRefused, NoImageNoSquareNoTexture) {
    GlScreen screen;
    EXPECT_EQ(gl_make_texture(nullptr), 0);
    // An old-layout block whose rows are too short for 32-bit pixels.
    std::uint8_t old_layout[4 + 2 * 3] = {0x12, 0x00, 0x03, 0x00};  // 2 x 3, 2 bytes a pixel
    // The first byte 0x12 is 2 << 3 | 2, a width of 2 with 2 bytes a pixel, and the third is the
    // height. It has to be refused before OpenGL is asked anything, which the empty recording
    // shows.
    EXPECT_EQ(gl_make_texture(reinterpret_cast<Image*>(old_layout)), 0);
    EXPECT_EQ(gl_recorder_names(), "");
    // A side beyond what OpenGL takes: only the query.
    gl_recorder_set_max_texture_size(64);
    // 65 pixels need a side of 128, over the limit of 64. The next image needs exactly 64 and is
    // accepted, so the limit itself is allowed.
    TestImage wide(65, 1, pattern);
    EXPECT_EQ(gl_make_texture(wide.image()), 0);
    EXPECT_EQ(gl_recorder_names(), "glGetIntegerv");
    TestImage fits(64, 1, pattern);
    EXPECT_GT(gl_make_texture(fits.image()), 0);
    // A square too large to allocate (32768 x 32768 x 4 bytes): only the query.
    gl_recorder_set_max_texture_size(65536);
    gl_recorder_reset();
    // 20000 rounds up to 32768, which is within the limit just set, so the size of the memory
    // block alone must stop it: 4294967296 bytes, one more than 32 bits can hold. No texture name
    // may have been made by then.
    TestImage huge(20000, 1, pattern);
    EXPECT_EQ(gl_make_texture(huge.image()), 0);
    EXPECT_EQ(gl_recorder_names(), "glGetIntegerv");
}

TEST(GlLoadTexture, FromAFileOrNothing) {
    GlScreen screen;
    const std::string dir = testing::TempDir();
    // A 3 x 1 24-bit file: red, green, blue.
    BmpFile rgb;
    rgb.width = 3;
    // The file stores blue first, so 0, 0, 255 is red.
    rgb.data = bmp_rows({{0, 0, 255, 0, 255, 0, 255, 0, 0}});
    ASSERT_TRUE(bmp_write_file(dir + "gl_rgb.bmp", bmp_encode(rgb)));
    const std::int32_t name = gl_load_texture((dir + "gl_rgb.bmp").c_str());
    EXPECT_GT(name, 0);
    // A 3 x 1 image gets side 4 and offsets 0 and (4 - 1) / 2 = 1. Its pixels are therefore wanted
    // in row 1 at x 0 to 2, with transparent texels to the right and above.
    expect_calls(texture_stream(4, name));
    const GlCall& upload = gl_recorder_calls().at(3);
    EXPECT_EQ(texel_at(upload, 4, 0, 1), 0xFF0000FFu);  // red: bytes FF 00 00 FF
    EXPECT_EQ(texel_at(upload, 4, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(texel_at(upload, 4, 2, 1), 0xFFFF0000u);
    EXPECT_EQ(texel_at(upload, 4, 3, 1), 0u);
    EXPECT_EQ(texel_at(upload, 4, 0, 0), 0u);
    // No image to be made: no call at all.
    BmpFile flat = rgb;
    // The variants change only a header field and keep the pixel data of the good file, so each
    // has one reason to be refused: no rows, a negative height, or a width of 40000.
    flat.height = 0;
    BmpFile top_down = rgb;
    top_down.height = -1;
    BmpFile too_wide = rgb;
    too_wide.width = 40000;
    ASSERT_TRUE(bmp_write_file(dir + "gl_flat.bmp", bmp_encode(flat)));
    ASSERT_TRUE(bmp_write_file(dir + "gl_top_down.bmp", bmp_encode(top_down)));
    ASSERT_TRUE(bmp_write_file(dir + "gl_too_wide.bmp", bmp_encode(too_wide)));
    ASSERT_TRUE(bmp_write_file(dir + "gl_short.bmp", {'B', 'M', 0, 0}));
    // The first name is a file that this test never writes. Not even the size query may be
    // recorded, so the loader must give up before a texture is begun.
    for (const std::string file : {"gl_missing.bmp", "gl_flat.bmp", "gl_top_down.bmp", "gl_too_wide.bmp", "gl_short.bmp"}) {
        gl_recorder_reset();
        EXPECT_EQ(gl_load_texture((dir + file).c_str()), 0) << file;
        EXPECT_EQ(gl_recorder_names(), "") << file;
    }
    EXPECT_EQ(gl_load_texture(nullptr), 0);
}

// ---- sprites ----------------------------------------------------------------

std::vector<GlCall> sprite_stream(double texture, float alpha, std::vector<GlCall> corners) {
    // Texturing is switched on for the sprite alone and off again after it, so that later
    // primitives are not textured. White leaves the texture's colours as they are, and the alpha
    // carries the opacity.
    std::vector<GlCall> out{call("glEnable", {GL_TEXTURE_2D}), call("glBindTexture", {GL_TEXTURE_2D, texture}),
                            color(1, 1, 1, alpha), call("glBegin", {GL_QUADS})};
    // Top left, bottom left, bottom right, top right, which is the order the corners must be given
    // in. Each coordinate precedes its vertex because glVertex2f takes the one that is current.
    const double st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        out.push_back(call("glTexCoord2f", {st[i][0], st[i][1]}));
        out.push_back(corners[static_cast<std::size_t>(i)]);
    }
    out.push_back(call("glEnd"));
    out.push_back(call("glDisable", {GL_TEXTURE_2D}));
    return out;
}

class GlSpriteCalls : public testing::TestWithParam<CallCase> {};
TEST_P(GlSpriteCalls, Stream) {
    GlScreen screen;
    GetParam().draw();
    expect_calls(GetParam().want);
}
// The position is the top-left corner: 10 + 32 gives 42 and 20 + 32 gives 52. Opacity is divided
// by 255 and not limited, so 510 gives 2. A sprite of size 0 and opacity 0 still makes the full
// stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlSpriteCalls,
    testing::Values(
        CallCase{"Upright", [] { gl_sprite(10, 20, 7, 32.0, 255); },
                 sprite_stream(7, 1.0f, {vertex(10, 20), vertex(10, 52), vertex(42, 52), vertex(42, 20)})},
        CallCase{"UprightHalfOpacityFractionalSize", [] { gl_sprite(-3, 0, 2, 0.5, 128); },
                 sprite_stream(2, channel(128), {vertex(-3, 0), vertex(-3, 0.5), vertex(-2.5, 0.5), vertex(-2.5, 0)})},
        CallCase{"OpacityNotClamped", [] { gl_sprite(0, 0, 1, 1.0, 510); },
                 sprite_stream(1, 2.0f, {vertex(0, 0), vertex(0, 1), vertex(1, 1), vertex(1, 0)})},
        CallCase{"RotatedZeroOpacity", [] { gl_sprite_rotated(0, 0, 3, 0.0, 0.0, 0); },
                 sprite_stream(3, 0.0f, {vertex(0, 0), vertex(0, 0), vertex(0, 0), vertex(0, 0)})}),
    case_name);

struct RotatedCase {
    const char* name;
    double angle;
    // In the order in which they are sent, which starts at the top right for angle 0.
    double corners[4][2];
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const RotatedCase& c, std::ostream* os) { *os << c.name; }
class GlSpriteRotated : public testing::TestWithParam<RotatedCase> {};
TEST_P(GlSpriteRotated, Corners) {
    const RotatedCase& c = GetParam();
    GlScreen screen;
    gl_sprite_rotated(100, 100, 5, 10.0, c.angle, 255);
    const std::vector<GlCall>& got = gl_recorder_calls();
    // Fixes the whole order of calls first, because the loop below picks vertices by position:
    // they are calls 5, 7, 9 and 11.
    ASSERT_EQ(gl_recorder_names(),
              "glEnable glBindTexture glColor4f glBegin glTexCoord2f glVertex2f glTexCoord2f glVertex2f "
              "glTexCoord2f glVertex2f glTexCoord2f glVertex2f glEnd glDisable");
    for (int i = 0; i < 4; ++i) {
        const GlCall& v = got[static_cast<std::size_t>(5 + 2 * i)];
        // The wanted corners are written to five decimals and floats near 107 lie about 0.000008
        // apart, so an exact comparison would fail.
        EXPECT_NEAR(v.args[0], c.corners[i][0], 2e-5) << "corner " << i + 1;
        EXPECT_NEAR(v.args[1], c.corners[i][1], 2e-5) << "corner " << i + 1;
    }
}
// The position is the centre here, and the size of 10 is the distance from it to a corner, not the
// edge. At angle 0 the corners lie 10 x cos(pi/4) = 7.07107 off in x and y. A quarter of pi more
// brings the first one to (110, 100), so a growing angle turns the sprite clockwise on a screen
// whose y grows downwards.
INSTANTIATE_TEST_SUITE_P(
    Angles, GlSpriteRotated,
    testing::Values(RotatedCase{"Zero", 0.0, {{107.07107, 92.92893}, {107.07107, 107.07107}, {92.92893, 107.07107}, {92.92893, 92.92893}}},
                    RotatedCase{"QuarterPi", 0.7853981633974483, {{110, 100}, {100, 110}, {90, 100}, {100, 90}}}),
    [](const testing::TestParamInfo<RotatedCase>& info) { return std::string(info.param.name); });

}  // namespace
