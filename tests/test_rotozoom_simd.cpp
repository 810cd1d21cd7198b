// The blitter's fast paths and its batch against the plain path: seeded
// random calls drawn by every vector path the CPU has and by the plain one,
// every word of the target block compared (row padding included), each block
// right before an inaccessible page; the batch against one call after
// another on 1, 2, 3 and 8 threads; and targets or sources whose rows are not
// 32-bit rows, which must draw nothing.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include <vrell/draw/rotozoom_simd_internal.h>
#include <vrell/draw/rotozoom_walk_internal.h>
#include "guarded_block.h"
#include "rotozoom_random.h"
#include "vector_paths.h"

using namespace vrell;

namespace {

// An image block of either layout inside a guarded mapping; the block ends
// right before the guard page (or starts right after it).
struct Block {
    std::unique_ptr<GuardedBlock> memory;
    Image* image = nullptr;
    std::size_t words = 0;  // pixel slots after the header
    Color* pixels() const {
        return reinterpret_cast<Color*>(reinterpret_cast<unsigned char*>(image) +
                                        (image_has_old_layout(image) ? OLD_IMAGE_HEADER_SIZE : IMAGE_HEADER_SIZE));
    }
    std::vector<Color> slots() const { return std::vector<Color>(pixels(), pixels() + words); }
};

// A current-layout block of width x height with the given pitch in bytes
// (rows need not hold width pixels: the guards test uses that).
Block current_block(std::int32_t width, std::int32_t height, std::int32_t pitch, std::size_t words,
                    bool guard_before = false) {
    Block b;
    b.memory = std::make_unique<GuardedBlock>(IMAGE_HEADER_SIZE + words * 4, guard_before);
    b.image = reinterpret_cast<Image*>(b.memory->data);
    std::memset(b.image, 0, sizeof(Image));
    b.image->type = IMAGE_TYPE;
    b.image->bpp = 4;
    b.image->width = width;
    b.image->height = height;
    b.image->pitch = pitch;
    b.words = words;
    return b;
}

Block padded_block(std::int32_t width, std::int32_t height, std::int32_t pitch) {
    return current_block(width, height, pitch, static_cast<std::size_t>(height) * static_cast<std::size_t>(pitch / 4));
}

// An older-layout block: width in bits 3 to 15 of the first 16-bit word,
// bytes per pixel below, height in the second; row_bytes per row.
Block old_block(std::int32_t width, std::int32_t height, std::uint16_t bpp_bits, std::size_t row_bytes) {
    Block b;
    const std::size_t bytes = row_bytes * static_cast<std::size_t>(height);
    b.memory = std::make_unique<GuardedBlock>(OLD_IMAGE_HEADER_SIZE + (bytes + 3) / 4 * 4);
    b.image = reinterpret_cast<Image*>(b.memory->data);
    const std::uint16_t word0 = static_cast<std::uint16_t>((width << 3) | bpp_bits);
    const std::uint16_t word1 = static_cast<std::uint16_t>(height);
    std::memcpy(b.memory->data, &word0, 2);
    std::memcpy(b.memory->data + 2, &word1, 2);
    b.words = (bytes + 3) / 4;
    return b;
}

Color random_colour(Random& r) {
    const Color c = static_cast<Color>(r.next());
    switch (r.range(0, 3)) {  // destination alphas of every kind
        case 0: return c & 0x00FFFFFFu;
        case 1: return c | 0xFF000000u;
        default: return c;
    }
}

struct Case {
    std::string kind;
    std::int32_t target_w = 0, target_h = 0, target_pitch = 0;
    std::int32_t source_w = 0, source_h = 0, source_pitch = 0;
    bool old_layout = false;
    std::int32_t x = 0, y = 0, transparent = 0, opacity = 0;
    float scale_x = 0, scale_y = 0, angle = 0;
    std::uint64_t fill_seed = 0;
};

std::string describe(const Case& k) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s: target %dx%d pitch %d, source %dx%d pitch %d%s, at (%d, %d) scale %a %a angle %a key %d "
                  "opacity %d fill %llx",
                  k.kind.c_str(), k.target_w, k.target_h, k.target_pitch, k.source_w, k.source_h, k.source_pitch,
                  k.old_layout ? " old layout" : "", k.x, k.y, static_cast<double>(k.scale_x),
                  static_cast<double>(k.scale_y), static_cast<double>(k.angle), k.transparent, k.opacity,
                  static_cast<unsigned long long>(k.fill_seed));
    return text;
}

float random_angle(Random& r) {
    switch (r.range(0, 5)) {
        case 0: return 0.0f;
        case 1: return static_cast<float>(r.range(-8, 8)) * 0.78539816f;  // quarter turns and near them
        case 2: return (r.chance(50) ? 1.0f : -1.0f) * r.spread(8, 12);     // clock readings
        default: return (r.chance(50) ? 1.0f : -1.0f) * r.spread(-8, 2);
    }
}

// Ordinary calls, long strips past every lane and size limit (sources wider
// than 32767 texels, rows of more than 32767 words), huge scales of tiny
// sources, edges on exact half columns (where rounding ties), and positions
// off every border, so that rows set up side by side disagree on clipping.
Case random_case(Random& r) {
    Case k;
    switch (r.range(0, 10)) {
        case 0:
            k.kind = "wide strip";
            k.target_w = r.range(200, 1500);
            k.target_h = r.range(1, 6);
            k.source_w = r.chance(50) ? r.range(32760, 33000) : r.range(2, 3000);
            k.source_h = r.range(1, 3);
            k.scale_x = static_cast<float>(k.target_w) / static_cast<float>(k.source_w) * (0.5f + r.range(0, 100) / 50.0f);
            k.scale_y = r.spread(0, 2);
            break;
        case 1:
            k.kind = "long rows";
            k.target_w = r.range(16, 120);
            k.target_h = r.range(16, 120);
            k.source_w = r.range(1, 12);
            k.source_h = r.range(1, 4);
            k.source_pitch = 4 * r.range(32760, 33000);
            k.scale_x = r.spread(0, 4);
            k.scale_y = r.spread(0, 4);
            break;
        case 2:
            k.kind = "huge scale";
            k.target_w = r.range(1, 160);
            k.target_h = r.range(1, 160);
            k.source_w = r.range(1, 4);
            k.source_h = r.range(1, 4);
            k.scale_x = static_cast<float>(r.range(0, 200)) + r.range(0, 3) * 0.25f;
            k.scale_y = r.chance(50) ? k.scale_x : static_cast<float>(r.range(0, 200));
            break;
        case 3: {
            // Unturned, quarter-turned or turned by a slope of 1/2 or 1, with
            // scales in quarters: edges fall on whole and half columns.
            static const float ANGLES[] = {0.0f, 1.5707964f, 3.1415927f, -1.5707964f, 0.4636476f, 0.7853982f};
            k.kind = "edge ties";
            k.target_w = r.range(8, 80);
            k.target_h = r.range(8, 80);
            k.source_w = r.range(1, 16);
            k.source_h = r.range(1, 16);
            k.scale_x = static_cast<float>(r.range(1, 16)) * 0.25f;
            k.scale_y = r.chance(50) ? k.scale_x : static_cast<float>(r.range(1, 16)) * 0.25f;
            k.angle = ANGLES[r.range(0, 5)];
            break;
        }
        default:
            k.kind = "ordinary";
            k.target_w = r.range(1, 96);
            k.target_h = r.range(1, 96);
            k.source_w = r.range(1, 40);
            k.source_h = r.range(1, 40);
            k.scale_x = r.chance(10) ? 0.0f : r.spread(-3, 3) * 0.75f;
            k.scale_y = r.chance(50) ? k.scale_x : r.spread(-3, 3) * 0.75f;
            break;
    }
    k.target_pitch = 4 * (k.target_w + r.range(0, 5));
    k.old_layout = k.source_pitch == 0 && r.chance(25);
    if (k.source_pitch == 0) k.source_pitch = 4 * (k.source_w + (k.old_layout ? 0 : r.range(0, 5)));
    k.x = r.chance(70) ? r.range(0, k.target_w - 1) : r.range(-60, k.target_w + 60);
    k.y = r.chance(70) ? r.range(0, k.target_h - 1) : r.range(-60, k.target_h + 60);
    if (k.kind != "edge ties") k.angle = random_angle(r);
    else if (r.chance(50)) k.x = r.range(-8, 8);  // across the left border
    k.transparent = r.chance(60) ? -1 : 0;
    k.opacity = r.chance(30) ? 255 : r.range(1, 254);
    k.fill_seed = r.next();
    return k;
}

// The source and an untouched target of a case.
struct Drawing {
    Block target;
    Block source;
};

Drawing make_drawing(const Case& k) {
    Random r{k.fill_seed};
    Drawing d{padded_block(k.target_w, k.target_h, k.target_pitch),
              k.old_layout ? old_block(k.source_w, k.source_h, 4, static_cast<std::size_t>(k.source_w) * 4)
                           : padded_block(k.source_w, k.source_h, k.source_pitch)};
    const bool plain = r.chance(30);  // one colour, or every pixel its own
    const Color one = random_colour(r);
    for (std::size_t i = 0; i < d.target.words; ++i) d.target.pixels()[i] = plain ? one : random_colour(r);
    for (std::size_t i = 0; i < d.source.words; ++i)
        d.source.pixels()[i] = r.chance(30) ? (r.chance(50) ? MASK_COLOR : (MASK_COLOR & 0x00FFFFFFu)) : random_colour(r);
    return d;
}

std::vector<Color> draw_on_path(const Case& k, RotozoomPath path) {
    Drawing d = make_drawing(k);
    rotozoom_use_path(path);
    draw_rotozoom(d.target.image, k.x, k.y, d.source.image, k.scale_x, k.scale_y, k.angle, k.transparent, k.opacity);
    return d.target.slots();
}

// Empty when equal, else where the first difference lies.
std::string first_difference(const std::vector<Color>& want, const std::vector<Color>& got, std::int32_t row_words) {
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i]) {
            char text[160];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu): plain %08x, fast %08x", i % row_words, i / row_words,
                          want[i], got[i]);
            return text;
        }
    return "";
}

void fill(Block& b, std::uint64_t seed) {
    Random r{seed};
    for (std::size_t i = 0; i < b.words; ++i) b.pixels()[i] = r.chance(80) ? 0xFF8888FFu : random_colour(r);
}

// Restores the path and the thread count a test changed.
struct Restore : ::testing::Test {
    RotozoomPath path = rotozoom_active_path();
    void TearDown() override {
        rotozoom_use_path(path);
        rotozoom_set_threads(0);
    }
};

using RotozoomPaths = Restore;

TEST_F(RotozoomPaths, EveryVectorPathDrawsWhatThePlainPathDraws) {
    const std::vector<RotozoomPath> fast = vector_paths();
    if (fast.empty()) GTEST_SKIP() << "this CPU has no vector path";
    Random r{0xD1FFD1FFD1FFu};
    int drawn = 0;
    for (int i = 0; i < 3000; ++i) {
        const Case k = random_case(r);
        const Drawing untouched = make_drawing(k);
        const std::vector<Color> plain = draw_on_path(k, RotozoomPath::scalar);
        drawn += plain != untouched.target.slots();
        for (const RotozoomPath p : fast) {
            const std::string diff = first_difference(plain, draw_on_path(k, p), k.target_pitch / 4);
            ASSERT_EQ(diff, "") << "case " << i << " on " << rotozoom_path_name(p) << ": " << describe(k);
        }
    }
    // The comparison only means something where pixels change.
    EXPECT_GT(drawn, 1500);
}

// A small image drawn onto itself: every texel is read as the pixels drawn
// before it left it, so no path may read the source ahead of the writes.
TEST_F(RotozoomPaths, ASmallImageDrawnOntoItselfDrawsWhatThePlainPathDraws) {
    const std::vector<RotozoomPath> fast = vector_paths();
    if (fast.empty()) GTEST_SKIP() << "this CPU has no vector path";
    Random r{0x5E1F0A7Eu};
    for (int i = 0; i < 400; ++i) {
        const std::int32_t w = r.range(2, 12), h = r.range(2, 8), pitch = 4 * (w + r.range(0, 2));
        const std::uint64_t seed = r.next();
        const std::int32_t x = r.range(0, w), y = r.range(0, h);
        const float scale = 0.5f + 0.25f * static_cast<float>(r.range(0, 6));
        const float angle = random_angle(r);
        const std::int32_t transparent = r.chance(50) ? -1 : 0;
        const std::int32_t opacity = r.chance(30) ? 255 : r.range(1, 254);
        // The same call alone and in a batch (which draws such a call on the
        // calling thread, with the same rows).
        const auto draw = [&](RotozoomPath path, bool batch) {
            Block b = padded_block(w, h, pitch);
            fill(b, seed);
            rotozoom_use_path(path);
            if (batch) {
                const RotozoomCall call{x, y, b.image, scale, scale, angle, transparent, opacity};
                draw_rotozoom_batch(b.image, std::span(&call, 1));
            } else {
                draw_rotozoom(b.image, x, y, b.image, scale, scale, angle, transparent, opacity);
            }
            return b.slots();
        };
        const std::vector<Color> plain = draw(RotozoomPath::scalar, false);
        for (const RotozoomPath p : fast)
            for (const bool batch : {false, true})
                ASSERT_EQ(first_difference(plain, draw(p, batch), pitch / 4), "") << "case " << i << " on " << rotozoom_path_name(p) << (batch ? " in a batch " : " ") << w << "x" << h << " pitch " << pitch << " at " << x << "," << y << " scale " << scale << " angle " << angle << " key " << transparent << " opacity " << opacity;
    }
}

TEST_F(RotozoomPaths, ForcingAPathTheCpuLacksFallsBackToAPlainerOne) {
    for (int p = 0; p < ROTOZOOM_PATH_COUNT; ++p) {
        const RotozoomPath asked = static_cast<RotozoomPath>(p);
        const RotozoomPath got = rotozoom_use_path(asked);
        EXPECT_LE(static_cast<int>(got), p);
        EXPECT_NE(rotozoom_rows(got), nullptr);
        if (rotozoom_rows(asked) != nullptr) {
            EXPECT_EQ(got, asked);
        }
    }
}

// The vector lanes split each span's start, texel * 10000 + accumulator,
// into quotient and remainder themselves. The random calls above rarely walk
// far into a source; here a window of the target looks at a random point of
// the longest sources the lanes take (32767 texels along u, or along v),
// turned by any angle, by whole and quarter turns or close to them, so the
// starts reach the top of the lanes' range with every accumulator.
TEST_F(RotozoomPaths, SpansFarIntoTheLongestSourcesDrawWhatThePlainPathDraws) {
    const std::vector<RotozoomPath> fast = vector_paths();
    if (fast.empty()) GTEST_SKIP() << "this CPU has no vector path";
    constexpr std::int32_t LONG = 32767, SHORT = 24, W = 96, H = 40;
    Random r{0xFA4A1096u};
    const auto source = [&r](std::int32_t w, std::int32_t h) {
        Block b = padded_block(w, h, 4 * w);
        for (std::size_t i = 0; i < b.words; ++i) b.pixels()[i] = r.chance(5) ? MASK_COLOR : random_colour(r);
        return b;
    };
    const Block sources[] = {source(LONG, SHORT), source(SHORT, LONG)};
    static const float TURNS[] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};
    // A row starts on a whole texel, so its lanes' accumulators are
    // multiples of the step's: steps of whole texels and a hair more or
    // less put them next to 0 and 9999.
    const auto scale = [&r] {
        static const double STEPS[] = {1.0001, 0.9999, 2.0002, 1.9998, 3.0007, 0.9993, 0.5, 0.2501};
        if (r.chance(50)) return r.spread(-2, 1);
        return static_cast<float>(1.0 / STEPS[r.range(0, 7)]);
    };
    Block target = padded_block(W, H, 4 * W);
    int drawn = 0;
    const int CASES = 1500;
    for (int i = 0; i < CASES; ++i) {
        const Block& src = sources[i % 2];
        const float scale_x = scale(), scale_y = scale();
        float angle = r.chance(25) ? (r.chance(50) ? 1.0f : -1.0f) * r.spread(-3, 2) : TURNS[r.range(0, 3)];
        if (r.chance(50)) angle += (r.chance(50) ? 1.0f : -1.0f) * r.spread(-16, -8);
        // Place the sprite so that a random texel lands in the window.
        const double along_x = (r.range(0, src.image->width - 1) - src.image->width / 2.0) * scale_x;
        const double along_y = (r.range(0, src.image->height - 1) - src.image->height / 2.0) * scale_y;
        const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
        const auto x = static_cast<std::int32_t>(std::lround(W / 2.0 - (along_x * c - along_y * s)));
        const auto y = static_cast<std::int32_t>(std::lround(H / 2.0 - (along_x * s + along_y * c)));
        const std::int32_t transparent = r.range(0, 1);
        const std::int32_t opacity = r.chance(50) ? 255 : r.range(1, 254);
        const std::uint64_t fill_seed = r.next();
        const auto fill = [&] {
            Random f{fill_seed};
            for (std::size_t k = 0; k < target.words; ++k) target.pixels()[k] = random_colour(f);
        };
        const auto draw = [&](RotozoomPath path) {
            fill();
            rotozoom_use_path(path);
            draw_rotozoom(target.image, x, y, src.image, scale_x, scale_y, angle, transparent, opacity);
            return target.slots();
        };
        fill();
        const std::vector<Color> untouched = target.slots();
        const std::vector<Color> plain = draw(RotozoomPath::scalar);
        drawn += plain != untouched;
        for (const RotozoomPath p : fast) {
            const std::string diff = first_difference(plain, draw(p), W);
            ASSERT_EQ(diff, "") << "case " << i << " on " << rotozoom_path_name(p) << ": source " << src.image->width
                                << "x" << src.image->height << " at (" << x << ", " << y << ") scale " << scale_x << " "
                                << scale_y << " angle " << angle << " key " << transparent << " opacity " << opacity;
        }
    }
    EXPECT_GT(drawn, CASES * 9 / 10);
}

// ---- the vector row set-up ---------------------------------------------------------

// Where a run's u and v stand: the plain walk's answer must be the lanes'.
std::string describe(const RowSpan& s) {
    const LinearRun& r = s.run;
    std::string out = "columns " + std::to_string(r.from) + " to " + std::to_string(r.to);
    if (s.linear)
        return out + ", linear from (" + std::to_string(r.u) + ", " + std::to_string(r.v) + ") by (" +
               std::to_string(r.u_step) + ", " + std::to_string(r.v_step) + ")";
    const SpanWalk& w = s.walk;
    return out + ", stepwise from (" + std::to_string(w.u) + ", " + std::to_string(w.v) + ") by (" +
           std::to_string(w.u_step) + "+" + std::to_string(w.u_fraction) + ", " + std::to_string(w.v_step) + "+" +
           std::to_string(w.v_fraction) + ")";
}

bool same_span(const RowSpan& a, const RowSpan& b) {
    const LinearRun& x = a.run;
    const LinearRun& y = b.run;
    if (x.row != y.row || x.from != y.from || x.to != y.to || a.linear != b.linear) return false;
    if (a.linear) return x.u == y.u && x.v == y.v && x.u_step == y.u_step && x.v_step == y.v_step;
    const SpanWalk& v = a.walk;
    const SpanWalk& w = b.walk;
    return v.u == w.u && v.v == w.v && v.u_step == w.u_step && v.v_step == w.v_step &&
           v.u_fraction == w.u_fraction && v.v_fraction == w.v_fraction;
}

// An edge coordinate: mostly a float with a fraction, sometimes a whole or
// half-way value (the rounding ties), or far outside.
float edge_coordinate(Random& r, std::int32_t lo, std::int32_t hi) {
    const float whole = static_cast<float>(r.range(lo, hi));
    if (r.chance(15)) return whole;
    if (r.chance(15)) return whole + 0.5f;
    return whole + static_cast<float>(r.range(0, 9999)) / 10000.0f;
}

// Every path's own row set-up gives, row by row and field by field, the
// spans set_up_row gives, trimmed as that path's group width trims them:
// rows clipped on either side, rows with no span, spans that leave the
// source, with no view and with each kind of view.
TEST(RotozoomRowSetUp, EveryLaneSetsUpTheSpanTheRowByRowSetUpGives) {
    struct Lanes {
        RotozoomPath path;
        int group;
    };
    int checked = 0;
    int left_out = 0;
    const std::int32_t height = ROW_BATCH;
    for (const Lanes lanes : {Lanes{RotozoomPath::avx2, 8}, Lanes{RotozoomPath::avx512, 16}}) {
        const RotozoomRowSetUp set_up = rotozoom_row_set_up(lanes.path);
        if (set_up == nullptr) {
            std::printf("skipped: this CPU has no %s row set-up\n", rotozoom_path_name(lanes.path));
            continue;
        }
        Random r{0x5E70B0A5u + static_cast<std::uint64_t>(lanes.path)};
        for (int i = 0; i < 2000; ++i) {
            const std::int32_t w = r.range(1, 120), h = r.range(1, 120);
            const std::int32_t width = r.range(1, 900);
            std::vector<Color> target(static_cast<std::size_t>(width) * height);
            std::vector<Color> texels(static_cast<std::size_t>(w) * h, MASK_COLOR);
            // An unkeyed disc, so that views trim and drop rows.
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x)
                    if (std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) < std::min(w, h) / 3.0)
                        texels[static_cast<std::size_t>(y * w + x)] = 0xFF102030u;
            const RotozoomPixels dst{target.data(), width, height, width};
            const RotozoomPixels src{texels.data(), w, h, w};
            const std::shared_ptr<const UnkeyedShape> shape =
                r.chance(50) ? rotozoom_unkeyed_shape(src, true) : nullptr;
            const UnkeyedView* view = shape ? &shape->views[r.range(0, UNKEYED_VIEWS - 1)] : nullptr;
            RowEdges edges{};
            const int count = r.range(1, ROW_BATCH);
            for (int k = 0; k < count; ++k) {
                edges.xl[k] = edge_coordinate(r, -60, width + 10);
                edges.xr[k] = r.chance(10) ? edges.xl[k] : edges.xl[k] + edge_coordinate(r, -4, width + 60);
                edges.ul[k] = edge_coordinate(r, -3, w + 2);
                edges.vl[k] = edge_coordinate(r, -3, h + 2);
                edges.ur[k] = edge_coordinate(r, -3, w + 2);
                edges.vr[k] = edge_coordinate(r, -3, h + 2);
                edges.row[k] = k;
            }
            RowSpan want[ROW_BATCH];
            int wanted = 0;
            for (int k = 0; k < count; ++k) wanted += set_up_row(dst, edges, k, src, want[wanted]);
            if (view != nullptr) wanted = trim_spans(want, wanted, *view, lanes.group);
            RowSpan got[ROW_BATCH];
            const int n = set_up(dst, edges, count, src, view, got);
            // A row the lanes cannot settle is set up after its group's
            // others: each row's span is its own, whatever the order.
            const auto by_row = [](const RowSpan& a, const RowSpan& b) { return a.run.row < b.run.row; };
            std::sort(got, got + n, by_row);
            int k = 0;
            for (int j = 0; j < wanted; ++j) {
                const RowSpan& plain = want[j];
                if (k < n && got[k].run.row == plain.run.row) {
                    ASSERT_TRUE(same_span(got[k], plain))
                        << rotozoom_path_name(lanes.path) << " case " << i << ": " << describe(got[k])
                        << ", row by row " << describe(plain);
                    ++k;
                    ++checked;
                    continue;
                }
                // The lanes may leave out a row that meets only keyed texels.
                ASSERT_NE(view, nullptr) << rotozoom_path_name(lanes.path) << " case " << i << " left out a row";
                std::vector<Color> row(static_cast<std::size_t>(width), 0x12345678u);
                walk_span<true, true>(row.data(), plain.run.from, plain.run.to, src, plain.walk, 255);
                ASSERT_EQ(row, std::vector<Color>(static_cast<std::size_t>(width), 0x12345678u))
                    << rotozoom_path_name(lanes.path) << " case " << i << " left out a row with unkeyed texels: "
                    << describe(plain);
                ++left_out;
            }
            ASSERT_EQ(k, n) << rotozoom_path_name(lanes.path) << " case " << i << " set up a row with no span";
        }
    }
    if (checked == 0) GTEST_SKIP() << "this CPU has no vector row set-up";
    EXPECT_GT(checked, 10000);
    EXPECT_GT(left_out, 0);
}

// ---- spans that are not linear as a whole ------------------------------------

// The plain linear walk, counting the stretches handed to it.
int stretches_drawn = 0;
int vector_spans_drawn = 0;
template <bool KEYED, bool COPY_TEXELS>
struct CountingLinear {
    static void draw_run(const LinearRun& run, const DrawnCall& call) {
        ++stretches_drawn;
        PlainSpans<KEYED, COPY_TEXELS>::draw_run(run, call);
    }
};

// Starts below 0 and past the last texel, steps that rise or fall out of the
// source mid-row or stay at 0, whole fractions (10000): the walk in linear
// stretches writes what the step-by-step walk writes, and so does each
// vector path's drawing of the span (its clamped lanes or its stretches).
template <bool KEYED, bool COPY_TEXELS>
void check_stretches(Random& r) {
    const std::vector<RotozoomPath> fast = vector_paths();
    for (int i = 0; i < 4000; ++i) {
        const std::int32_t w = r.range(1, 40), h = r.range(1, 40), width = r.range(1, 300);
        std::vector<Color> texels(static_cast<std::size_t>(w * h));
        for (Color& t : texels) t = r.chance(30) ? MASK_COLOR : random_colour(r);
        std::vector<Color> want(static_cast<std::size_t>(width));
        for (Color& d : want) d = random_colour(r);
        std::vector<Color> got = want;
        const RotozoomPixels src{texels.data(), w, h, w};
        RowSpan span{};
        LinearRun& run = span.run;
        run.from = r.range(0, width - 1);
        run.to = r.range(run.from + 1, width);
        // Now and then far past the last texel, falling back into the source.
        span.walk.u = r.chance(10) ? r.range(w, 3 * w + 8) : r.range(-3, w + 3);
        span.walk.v = r.chance(10) ? r.range(h, 3 * h + 8) : r.range(-3, h + 3);
        span.walk.u_step = r.chance(20) ? 0 : r.range(-2, 1);
        span.walk.v_step = r.chance(20) ? 0 : r.range(-2, 1);
        span.walk.u_fraction = r.chance(10) ? 10000 * r.range(0, 1) : r.range(0, 9999);
        span.walk.v_fraction = r.chance(10) ? 10000 * r.range(0, 1) : r.range(0, 9999);
        const std::uint32_t opacity = r.chance(30) ? 255 : static_cast<std::uint32_t>(r.range(1, 254));
        walk_span<KEYED, COPY_TEXELS>(want.data(), run.from, run.to, src, span.walk, opacity);
        const std::vector<Color> before = got;
        const auto describe_case = [&] {
            return "case " + std::to_string(i) + ": source " + std::to_string(w) + "x" + std::to_string(h) +
                   ", columns " + std::to_string(run.from) + " to " + std::to_string(run.to) + ", start (" +
                   std::to_string(span.walk.u) + ", " + std::to_string(span.walk.v) + "), steps " +
                   std::to_string(span.walk.u_step) + "+" + std::to_string(span.walk.u_fraction) + ", " +
                   std::to_string(span.walk.v_step) + "+" + std::to_string(span.walk.v_fraction);
        };
        run.row = got.data();
        walk_span_stretches<CountingLinear<KEYED, COPY_TEXELS>, KEYED, COPY_TEXELS>(span, {src, width, opacity, nullptr});
        ASSERT_EQ(first_difference(want, got, width), "") << describe_case();
        // A path copies texels exactly where the opacity is 255.
        if ((opacity == 255) != COPY_TEXELS) continue;
        for (const RotozoomPath path : fast) {
            ++vector_spans_drawn;
            std::vector<Color> drawn = before;
            RowSpan copy = span;
            copy.run.row = drawn.data();
            rotozoom_span_drawing(path)(&copy, 1, src, width, opacity, KEYED);
            ASSERT_EQ(first_difference(want, drawn, width), "") << rotozoom_path_name(path) << " " << describe_case();
        }
    }
}

TEST(RotozoomStretches, StretchesOfASpanWriteWhatTheStepByStepWalkWrites) {
    Random r{0x57E7C4E5u};
    stretches_drawn = 0;
    vector_spans_drawn = 0;
    check_stretches<true, false>(r);
    check_stretches<false, true>(r);
    check_stretches<true, true>(r);
    // The comparison only means something where stretches were drawn.
    EXPECT_GT(stretches_drawn, 2000);
    if (!vector_paths().empty()) {
        EXPECT_GT(vector_spans_drawn, 4000);
    }
}

// ---- the batch ----------------------------------------------------------------

// The ring bursts' heaviest frame: 50 rings of 65 sprites about the centre
// of an 800 x 600 target, a 128 x 128 disc on the mask colour, opacity 100.
struct RingFrame {
    Block sprite = padded_block(128, 128, 512);
    std::vector<RotozoomCall> calls;
    RingFrame() {
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const double d = std::hypot(x - 63.5, y - 63.5);
                sprite.pixels()[y * 128 + x] = d < 60.0 ? 0xFF000000u | static_cast<Color>(x * 2 + (y << 9)) : MASK_COLOR;
            }
        const float scale = static_cast<float>(56.5685424949238 / 128);
        for (int ring = 0; ring < 50; ++ring) {
            const double radius = 4.0 + 16.0 * ring;
            double a = 0.0;
            do {
                calls.push_back({static_cast<std::int32_t>(std::nearbyint(std::cos(a) * radius + 400.0)),
                                 static_cast<std::int32_t>(std::nearbyint(std::sin(a) * radius + 300.0)), sprite.image,
                                 scale, scale, static_cast<float>(1000.0 + 0.37 * calls.size()), -1, 100});
                a = a + 0.09817477042468103;
            } while (a <= 6.283185307179586);
        }
    }
};

std::vector<Color> draw_one_by_one(const Block& target, const std::vector<RotozoomCall>& calls) {
    for (const RotozoomCall& c : calls)
        draw_rotozoom(target.image, c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.transparent, c.opacity);
    return target.slots();
}

std::vector<Color> draw_batch(const Block& target, const std::vector<RotozoomCall>& calls, int threads) {
    rotozoom_set_threads(threads);
    draw_rotozoom_batch(target.image, calls);
    return target.slots();
}

class RotozoomBatch : public Restore, public ::testing::WithParamInterface<int> {};

TEST_P(RotozoomBatch, RingFrameEqualsOneCallAfterAnother) {
    const RingFrame frame;
    Block want = padded_block(800, 600, 800 * 4 + 48);
    Block got = padded_block(800, 600, 800 * 4 + 48);
    fill(want, 1);
    fill(got, 1);
    const std::vector<Color> before = want.slots();
    const std::vector<Color> one_by_one = draw_one_by_one(want, frame.calls);
    ASSERT_NE(one_by_one, before);
    EXPECT_EQ(first_difference(one_by_one, draw_batch(got, frame.calls, GetParam()), 800 + 12), "");
}

TEST_P(RotozoomBatch, RandomBatchesEqualOneCallAfterAnother) {
    Random r{0xBA7C4u + static_cast<std::uint64_t>(GetParam())};
    for (int batch = 0; batch < 40; ++batch) {
        const std::int32_t w = r.range(1, 300), h = r.range(1, 300), pitch = 4 * (w + r.range(0, 3));
        Block want = padded_block(w, h, pitch);
        Block got = padded_block(w, h, pitch);
        const std::uint64_t seed = r.next();
        fill(want, seed);
        fill(got, seed);
        std::vector<Drawing> sources;
        std::vector<RotozoomCall> calls;
        const int count = r.range(1, 120);
        for (int i = 0; i < count; ++i) {
            Case k = random_case(r);
            k.x = r.range(-40, w + 40);
            k.y = r.range(-40, h + 40);
            sources.push_back(make_drawing(k));
            calls.push_back({k.x, k.y, sources.back().source.image, k.scale_x, k.scale_y, k.angle, k.transparent,
                             k.opacity});
        }
        const std::vector<Color> one_by_one = draw_one_by_one(want, calls);
        ASSERT_EQ(first_difference(one_by_one, draw_batch(got, calls, GetParam()), pitch / 4), "") << "batch " << batch;
    }
}

TEST_P(RotozoomBatch, ASourceThatIsTheTargetItselfStillEqualsOneCallAfterAnother) {
    Block want = padded_block(200, 200, 800);
    Block got = padded_block(200, 200, 800);
    fill(want, 7);
    fill(got, 7);
    std::vector<RotozoomCall> want_calls, got_calls;
    for (int i = 0; i < 30; ++i) {
        want_calls.push_back({20 + 5 * i, 30 + 4 * i, want.image, 0.4f, 0.5f, 0.3f * i, 0, 128});
        got_calls.push_back({20 + 5 * i, 30 + 4 * i, got.image, 0.4f, 0.5f, 0.3f * i, 0, 128});
    }
    const std::vector<Color> one_by_one = draw_one_by_one(want, want_calls);
    EXPECT_EQ(first_difference(one_by_one, draw_batch(got, got_calls, GetParam()), 200), "");
}

INSTANTIATE_TEST_SUITE_P(Threads, RotozoomBatch, ::testing::Values(1, 2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "_threads"; });

// ---- rows that are not 32-bit rows ---------------------------------------------

struct GuardCase {
    const char* name;
    Block (*target)();
    Block (*source)();
    bool draws;
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

Block good_source() {
    Block b = padded_block(8, 8, 32);
    for (std::size_t i = 0; i < b.words; ++i) b.pixels()[i] = 0xFF000000u | static_cast<Color>(i * 977);
    return b;
}
Block good_target() { return padded_block(40, 20, 160); }

const GuardCase GUARD_CASES[] = {
    {"old_layout_target_1_byte", [] { return old_block(40, 20, 1, 40); }, good_source, false},
    {"old_layout_target_2_bytes", [] { return old_block(40, 20, 2, 80); }, good_source, false},
    {"old_layout_target_4_bytes", [] { return old_block(40, 20, 4, 160); }, good_source, true},
    {"target_pitch_below_width", [] { return current_block(40, 20, 156, 20 * 39); }, good_source, false},
    {"target_pitch_negative", [] { return current_block(40, 20, -160, 20 * 40, true); }, good_source, false},
    {"source_pitch_below_width", good_target, [] { return current_block(8, 8, 28, 8 * 7); }, false},
    {"source_pitch_negative", good_target, [] { return current_block(8, 8, -32, 64, true); }, false},
    {"padded_current_layout", good_target, good_source, true},
};

class RotozoomGuards : public Restore, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(RotozoomGuards, OnlyWhole32BitRowsAreDrawn) {
    const GuardCase& k = GetParam();
    for (int p = 0; p < ROTOZOOM_PATH_COUNT; ++p) {
        if (rotozoom_rows(static_cast<RotozoomPath>(p)) == nullptr) continue;
        rotozoom_use_path(static_cast<RotozoomPath>(p));
        for (const bool batch : {false, true}) {
            Block target = k.target();
            Block source = k.source();
            for (std::size_t i = 0; i < target.words; ++i) target.pixels()[i] = 0xFF203040u;
            const std::vector<Color> before = target.slots();
            if (batch) {
                const RotozoomCall call{20, 10, source.image, 2.0f, 2.0f, 0.5f, 0, 200};
                draw_rotozoom_batch(target.image, std::span<const RotozoomCall>(&call, 1));
            } else {
                draw_rotozoom(target.image, 20, 10, source.image, 2.0f, 2.0f, 0.5f, 0, 200);
            }
            EXPECT_EQ(target.slots() != before, k.draws) << rotozoom_path_name(static_cast<RotozoomPath>(p))
                                                         << (batch ? " batch" : " single call");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RotozoomGuards, ::testing::ValuesIn(GUARD_CASES),
                         [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

}  // namespace
