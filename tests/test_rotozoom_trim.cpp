// The vector paths skip the ends of a keyed call's spans that meet only keyed
// texels, found from the source's unkeyed shape. Here: every view of the
// shape holds every unkeyed texel; a shape is never given for pixels that
// changed since it was built; a run's stretch leaves out only pixels that
// meet keyed texels; and drawing sprite-like sources (keyed margins, holes,
// specks) with shapes writes every word the plain path writes, single calls
// and batches alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>
#include <vrell/draw/rotozoom_simd_internal.h>
#include "rotozoom_random.h"
#include "vector_paths.h"

using namespace vrell;

namespace {

constexpr Color KEY_ALPHA_255 = MASK_COLOR;
constexpr Color KEY_ALPHA_0 = MASK_COLOR & 0x00FFFFFFu;

// A current-layout image on the heap, rows padded to pitch bytes.
struct OwnedImage {
    std::unique_ptr<unsigned char, decltype(&std::free)> block{nullptr, &std::free};
    Image* image = nullptr;
    OwnedImage(std::int32_t w, std::int32_t h, std::int32_t pitch) {
        const std::size_t bytes = IMAGE_HEADER_SIZE + static_cast<std::size_t>(h) * static_cast<std::size_t>(pitch);
        block.reset(static_cast<unsigned char*>(std::calloc(1, bytes)));
        image = reinterpret_cast<Image*>(block.get());
        image->type = IMAGE_TYPE;
        image->bpp = 4;
        image->width = w;
        image->height = h;
        image->pitch = pitch;
    }
    Color& at(std::int32_t x, std::int32_t y) { return image_pixel(image, x, y); }
    std::vector<Color> words() const {
        const Color* p = image_pixels(image);
        return std::vector<Color>(p, p + static_cast<std::size_t>(image->height) * (image->pitch / 4));
    }
};

// A sprite-like source: keyed (with alpha 255 or 0) but for a few discs and
// boxes and scattered single texels, sometimes none at all.
OwnedImage blob_source(Random& r, std::int32_t w, std::int32_t h) {
    OwnedImage s(w, h, 4 * (w + r.range(0, 3)));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) s.at(x, y) = r.chance(50) ? KEY_ALPHA_255 : KEY_ALPHA_0;
    const auto colour = [&r] { return static_cast<Color>(r.next()) | (r.chance(80) ? 0xFF000000u : 0u); };
    const int shapes = r.range(0, 3);
    for (int k = 0; k < shapes; ++k) {
        const std::int32_t cx = r.range(0, w - 1), cy = r.range(0, h - 1);
        const std::int32_t rx = r.range(0, w / 3), ry = r.range(0, h / 3);
        const bool disc = r.chance(50);
        for (std::int32_t y = std::max(0, cy - ry); y <= std::min(h - 1, cy + ry); ++y)
            for (std::int32_t x = std::max(0, cx - rx); x <= std::min(w - 1, cx + rx); ++x) {
                const double dx = rx ? (x - cx) / static_cast<double>(rx) : 0, dy = ry ? (y - cy) / static_cast<double>(ry) : 0;
                if (!disc || dx * dx + dy * dy <= 1.0) s.at(x, y) = colour();
            }
    }
    const int specks = r.chance(50) ? r.range(1, 4) : 0;
    for (int k = 0; k < specks; ++k) s.at(r.range(0, w - 1), r.range(0, h - 1)) = colour();
    return s;
}

bool unkeyed(Color c) { return (c & 0x00FFFFFFu) != KEY_ALPHA_0; }

RotozoomPixels pixels_of(const OwnedImage& s) {
    return {image_pixels(s.image), s.image->width, s.image->height, s.image->pitch / 4};
}

// The bin of view k that a point in units falls in, and its along.
std::int32_t bin_of(const UnkeyedView& view, std::int64_t u, std::int64_t v) {
    return static_cast<std::int32_t>(std::floor(view.across_u * u + view.across_v * v - view.origin));
}
double along_of(const UnkeyedView& view, std::int64_t u, std::int64_t v) {
    return view.along_u * u + view.along_v * v;
}

// Every point of an unkeyed texel (its corners, in units, and its centre)
// lies in a bin of every view that holds its along.
::testing::AssertionResult holds_unkeyed_texels(const UnkeyedShape& shape, const OwnedImage& s) {
    for (std::int32_t y = 0; y < s.image->height; ++y)
        for (std::int32_t x = 0; x < s.image->width; ++x) {
            if (!unkeyed(image_pixel(s.image, x, y))) continue;
            const std::int64_t u0 = x * 10000, v0 = y * 10000;
            const std::int64_t points[5][2] = {{u0, v0}, {u0 + 9999, v0}, {u0, v0 + 9999}, {u0 + 9999, v0 + 9999},
                                               {u0 + 5000, v0 + 5000}};
            for (int k = 0; k < UNKEYED_VIEWS; ++k) {
                const UnkeyedView& view = shape.views[k];
                for (const auto& p : points) {
                    const std::int32_t bin = bin_of(view, p[0], p[1]);
                    const double along = along_of(view, p[0], p[1]);
                    if (bin < 0 || bin >= view.bins ||
                        !(view.run(0, bin).low <= along && along <= view.run(0, bin).high))
                        return ::testing::AssertionFailure()
                               << "view " << k << " misses texel (" << x << ", " << y << ") at units (" << p[0]
                               << ", " << p[1] << "): bin " << bin << " of " << view.bins;
                }
            }
        }
    return ::testing::AssertionSuccess();
}

TEST(UnkeyedShape, EveryUnkeyedTexelLiesInItsBinsAndEmptySourcesHaveNone) {
    Random r{0xBA4D5u};
    for (int i = 0; i < 150; ++i) {
        // Some sources past 256 a side, which are seen in cells of texels.
        const std::int32_t w = r.chance(20) ? r.range(1, 3) : r.range(1, i % 10 == 0 ? 700 : 200);
        const std::int32_t h = r.chance(20) ? r.range(1, 3) : r.range(1, i % 10 == 5 ? 700 : 200);
        const OwnedImage s = blob_source(r, w, h);
        const auto shape = rotozoom_unkeyed_shape(pixels_of(s), true);
        ASSERT_TRUE(shape) << "case " << i;
        ASSERT_TRUE(holds_unkeyed_texels(*shape, s)) << "case " << i << ", source " << w << "x" << h;
        bool any = false;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) any = any || unkeyed(image_pixel(s.image, x, y));
        if (any) continue;
        for (const UnkeyedView& view : shape->views)
            for (std::int32_t j = 0; j < view.bins; ++j) ASSERT_FALSE(view.run(0, j).low <= view.run(0, j).high) << i;
    }
    EXPECT_FALSE(rotozoom_unkeyed_shape({nullptr, 4, 4, 4}, true));
    std::vector<Color> wide(32768, KEY_ALPHA_0);
    EXPECT_FALSE(rotozoom_unkeyed_shape({wide.data(), 32768, 1, 32768}, true));
    std::vector<Color> large(2048 * 1024, KEY_ALPHA_0);
    EXPECT_FALSE(rotozoom_unkeyed_shape({large.data(), 2048, 1024, 2048}, true));
}

// A shape is given for the pixels a source has now: one built at once, one
// built when the same pixels come again, and none that was built from
// pixels since changed in place.
TEST(UnkeyedShape, IsBuiltForPixelsSeenTwiceAndNeverOutlivesAChange) {
    Random r{0x5EE2u};
    OwnedImage s(40, 30, 4 * 43);
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 40; ++x) s.at(x, y) = x < 10 && y < 10 ? 0xFF123456u : KEY_ALPHA_255;
    s.at(0, 0) = static_cast<Color>(r.next()) | 0xFF000000u;  // pixels no earlier test has seen
    EXPECT_FALSE(rotozoom_unkeyed_shape(pixels_of(s), false)) << "built at first sight";
    const auto seen_twice = rotozoom_unkeyed_shape(pixels_of(s), false);
    ASSERT_TRUE(seen_twice);
    EXPECT_EQ(rotozoom_unkeyed_shape(pixels_of(s), false), seen_twice) << "not kept";
    // An unkeyed texel far from the others, written into the same pixels.
    s.at(39, 29) = 0xFF00FF00u;
    const auto changed = rotozoom_unkeyed_shape(pixels_of(s), true);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed, seen_twice);
    EXPECT_TRUE(holds_unkeyed_texels(*changed, s));
    EXPECT_FALSE(holds_unkeyed_texels(*seen_twice, s)) << "the check cannot tell the shapes apart";
}

TEST(UnkeyedStretch, PixelsLeftOutMeetOnlyKeyedTexels) {
    Random r{0x5781C4u};
    std::int64_t pixels = 0, left_out = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::int32_t w = r.range(1, i % 20 == 0 ? 600 : 200), h = r.range(1, i % 20 == 10 ? 600 : 200);
        const OwnedImage s = blob_source(r, w, h);
        const auto shape = rotozoom_unkeyed_shape(pixels_of(s), true);
        ASSERT_TRUE(shape);
        // A linear run between two points inside the source (in units),
        // or one that stands still along an axis; seen in any view, the
        // nearest to its direction or not.
        const std::int64_t u_from = r.range(0, w * 10000 - 1), v_from = r.range(0, h * 10000 - 1);
        const std::int64_t u_to = r.chance(15) ? u_from : r.range(0, w * 10000 - 1);
        const std::int64_t v_to = r.chance(15) ? v_from : r.range(0, h * 10000 - 1);
        const std::int32_t count = r.chance(10) ? r.range(1, 3) : r.range(2, 600);
        const std::int64_t du = count > 1 ? (u_to - u_from) / (count - 1) : 0;
        const std::int64_t dv = count > 1 ? (v_to - v_from) / (count - 1) : 0;
        int k = r.range(0, UNKEYED_VIEWS - 1);
        if (r.chance(70)) {
            double angle = std::atan2(static_cast<double>(dv), static_cast<double>(du));
            if (angle < 0) angle += M_PI;
            k = static_cast<int>(std::lround(angle * UNKEYED_VIEWS / M_PI)) % UNKEYED_VIEWS;
        }
        std::int32_t first = -1, last = -1;
        const bool any = unkeyed_stretch(shape->views[k], static_cast<std::uint32_t>(u_from),
                                         static_cast<std::uint32_t>(v_from), static_cast<std::uint32_t>(du),
                                         static_cast<std::uint32_t>(dv), count, first, last);
        if (any) {
            ASSERT_LE(0, first);
            ASSERT_LE(first, last);
            ASSERT_LT(last, count);
        }
        for (std::int32_t p = 0; p < count; ++p) {
            const std::int64_t tu = (u_from + p * du) / 10000, tv = (v_from + p * dv) / 10000;
            if (any && p >= first && p <= last) continue;
            ++left_out;
            ASSERT_FALSE(unkeyed(image_pixel(s.image, static_cast<std::int32_t>(tu), static_cast<std::int32_t>(tv))))
                << "case " << i << ", view " << k << ": pixel " << p << " of " << count << " left out, texel (" << tu
                << ", " << tv << ") unkeyed; stretch " << (any ? std::to_string(first) + ".." + std::to_string(last) : "none");
        }
        pixels += count;
    }
    // The check only means something where pixels are left out.
    EXPECT_GT(left_out, pixels / 4);
}

// A call whose texel step along a row is (du, dv): corner 1 lies on corner
// 0's row, corner 3 one row below it.
RotozoomSetup stepping(double du, double dv) {
    RotozoomSetup call{};
    call.corners[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    call.corners[1] = {1.0f, 0.0f, static_cast<float>(du), static_cast<float>(dv)};
    call.corners[3] = {0.0f, 1.0f, 0.0f, 0.0f};
    return call;
}

TEST(UnkeyedDirection, IsTheViewNearestTheRowsStep) {
    // Every direction, both ways round, the axes among them; the angle's
    // nearest view, or either neighbour where it lies all but on a border.
    for (int i = -4000; i <= 4000; ++i) {
        const double angle = i * M_PI / 2000;
        for (const double length : {1e-3, 1.0, 3e4}) {
            const RotozoomSetup call = stepping(length * std::cos(angle), length * std::sin(angle));
            const double folded = std::remainder(angle, M_PI);
            const double views = (folded < 0 ? folded + M_PI : folded) * UNKEYED_VIEWS / M_PI;
            const int nearest = static_cast<int>(std::lround(views)) % UNKEYED_VIEWS;
            const int got = rotozoom_unkeyed_direction(call);
            ASSERT_GE(got, 0);
            ASSERT_LT(got, UNKEYED_VIEWS);
            if (std::fabs(std::fabs(views - std::floor(views)) - 0.5) < 1e-3)
                EXPECT_TRUE(got == nearest || (got + 1) % UNKEYED_VIEWS == nearest ||
                            (nearest + 1) % UNKEYED_VIEWS == got) << "angle " << angle << ": view " << got;
            else
                EXPECT_EQ(got, nearest) << "angle " << angle << ", step length " << length;
        }
    }
    // No step, or one no number holds: some view all the same.
    for (const RotozoomSetup& call : {stepping(0.0, 0.0), stepping(NAN, 1.0), stepping(1.0, NAN)}) {
        const int got = rotozoom_unkeyed_direction(call);
        EXPECT_TRUE(got >= 0 && got < UNKEYED_VIEWS) << got;
    }
}

// Restores the path a test changed.
struct Restore : ::testing::Test {
    RotozoomPath path = rotozoom_active_path();
    void TearDown() override { rotozoom_use_path(path); }
};
using TrimmedDrawing = Restore;

TEST_F(TrimmedDrawing, SpriteLikeSourcesDrawWhatThePlainPathDraws) {
    const std::vector<RotozoomPath> fast = vector_paths();
    if (fast.empty()) GTEST_SKIP() << "this CPU has no vector path";
    Random r{0x7219E5u};
    for (int i = 0; i < 600; ++i) {
        const std::int32_t tw = r.range(8, 260), th = r.range(8, 200);
        const std::int32_t sw = r.range(1, 140), sh = r.range(1, 140);
        const std::uint64_t fill = r.next();
        const auto target = [&] {
            OwnedImage t(tw, th, 4 * (tw + 3));
            Random f{fill};
            for (Color* p = image_pixels(t.image); p < image_pixels(t.image) + th * (tw + 3); ++p)
                *p = static_cast<Color>(f.next()) | (f.chance(70) ? 0xFF000000u : 0u);
            return t;
        };
        Random shape{r.next()};
        const OwnedImage source = blob_source(shape, sw, sh);
        // Mostly large against the source, so that single calls take bands too.
        const float scale = r.chance(80) ? 0.5f + r.range(0, 60) * 0.1f : r.spread(-3, 0);
        const RotozoomCall call{r.range(-40, tw + 40), r.range(-40, th + 40), source.image, scale,
                                r.chance(70) ? scale : scale * 1.5f, r.chance(10) ? 0.0f : r.spread(-6, 12) * (r.chance(50) ? 1 : -1),
                                -1, r.chance(30) ? 255 : r.range(1, 254)};
        const auto describe = [&] {
            char text[200];
            std::snprintf(text, sizeof text, "case %d: target %dx%d, source %dx%d, at (%d, %d) scale %a %a angle %a opacity %d", i,
                          tw, th, sw, sh, call.x, call.y, static_cast<double>(call.scale_x),
                          static_cast<double>(call.scale_y), static_cast<double>(call.angle), call.opacity);
            return std::string(text);
        };
        // Drawn once, and twice over (the second call over the first).
        const auto draw = [&](int times, bool batch) {
            OwnedImage t = target();
            const RotozoomCall calls[2] = {call, call};
            if (batch) {
                draw_rotozoom_batch(t.image, std::span<const RotozoomCall>(calls, static_cast<std::size_t>(times)));
                return t.words();
            }
            for (int k = 0; k < times; ++k)
                draw_rotozoom(t.image, call.x, call.y, call.image, call.scale_x, call.scale_y, call.angle,
                              call.transparent, call.opacity);
            return t.words();
        };
        rotozoom_use_path(RotozoomPath::scalar);
        const std::vector<Color> once = draw(1, false);
        const std::vector<Color> twice = draw(2, false);
        for (const RotozoomPath p : fast) {
            rotozoom_use_path(p);
            ASSERT_TRUE(draw(1, false) == once) << rotozoom_path_name(p) << " single call, " << describe();
            ASSERT_TRUE(draw(2, false) == twice) << rotozoom_path_name(p) << " two calls, " << describe();
            ASSERT_TRUE(draw(2, true) == twice) << rotozoom_path_name(p) << " batch, " << describe();
        }
    }
}

}  // namespace

namespace {

// A source redrawn after its pixels changed in place (new unkeyed texels
// where the old shape had none) draws what the plain path draws.
TEST_F(TrimmedDrawing, ASourceChangedInPlaceIsDrawnAsItIsNow) {
    const std::vector<RotozoomPath> fast = vector_paths();
    if (fast.empty()) GTEST_SKIP() << "this CPU has no vector path";
    OwnedImage source(24, 24, 4 * 24);
    const auto paint = [&](std::int32_t corner) {
        for (std::int32_t y = 0; y < 24; ++y)
            for (std::int32_t x = 0; x < 24; ++x)
                source.at(x, y) = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 16 || (x < corner && y < corner)
                                      ? 0xFF000000u | static_cast<Color>(x * 10 + y * 2000)
                                      : KEY_ALPHA_255;
    };
    // Enough large calls that the batch builds the shape at once.
    std::vector<RotozoomCall> calls;
    for (int i = 0; i < 40; ++i)
        calls.push_back({20 + 9 * i, 60 + (i % 5) * 20, source.image, 6.0f, 6.0f, 0.3f * i, -1, 160});
    const auto draw = [&](RotozoomPath path) {
        rotozoom_use_path(path);
        OwnedImage t(400, 180, 4 * 400);
        for (std::int32_t y = 0; y < 180; ++y)
            for (std::int32_t x = 0; x < 400; ++x) t.at(x, y) = 0xFF000000u | static_cast<Color>(x * y);
        draw_rotozoom_batch(t.image, calls);
        return t.words();
    };
    for (const RotozoomPath p : fast) {
        paint(0);
        const std::vector<Color> plain_disc = draw(RotozoomPath::scalar);
        ASSERT_TRUE(draw(p) == plain_disc) << rotozoom_path_name(p);
        paint(6);  // a keyed corner becomes unkeyed, same pixels' address
        const std::vector<Color> plain_corner = draw(RotozoomPath::scalar);
        ASSERT_FALSE(plain_corner == plain_disc);
        ASSERT_TRUE(draw(p) == plain_corner) << rotozoom_path_name(p) << " drew the old shape";
    }
}

// A batch whose calls take turns among more sources than it tells apart (32),
// each with a shape of its own, and two images over one source's pixels:
// every call is trimmed by its own source's shape, or not at all.
TEST_F(TrimmedDrawing, ABatchOfManySourcesDrawsWhatThePlainPathDraws) {
    const std::vector<RotozoomPath> fast = vector_paths();
    if (fast.empty()) GTEST_SKIP() << "this CPU has no vector path";
    Random r{0x5EED5u};
    std::vector<OwnedImage> sources;
    for (int k = 0; k < 40; ++k) sources.push_back(blob_source(r, r.range(6, 12), r.range(6, 12)));
    OwnedImage alias(sources[3].image->width, sources[3].image->height, sources[3].image->pitch);
    std::memcpy(image_pixels(alias.image), image_pixels(sources[3].image),
                static_cast<std::size_t>(alias.image->pitch) * alias.image->height);
    std::vector<RotozoomCall> calls;
    for (int i = 0; i < 600; ++i) {
        // Runs of one source, then a jump to another; the first sources
        // often enough that their calls cover many times their texels.
        const int k = i % 7 == 0 ? r.range(0, 39) : r.range(0, 5);
        const Image* image = k == 5 ? alias.image : sources[static_cast<std::size_t>(k)].image;
        const float scale = 2.0f + r.range(0, 40) * 0.25f;
        calls.push_back({r.range(-20, 420), r.range(-20, 320), image, scale, scale * (r.chance(70) ? 1.0f : 1.5f),
                         r.spread(-6, 12), -1, r.chance(20) ? 255 : r.range(1, 254)});
    }
    const auto target = [] {
        OwnedImage t(400, 300, 4 * 400);
        for (std::int32_t y = 0; y < 300; ++y)
            for (std::int32_t x = 0; x < 400; ++x) t.at(x, y) = 0xFF000000u | static_cast<Color>(x * 977 + y * 131);
        return t;
    };
    rotozoom_use_path(RotozoomPath::scalar);
    OwnedImage plain = target();
    for (const RotozoomCall& c : calls)
        draw_rotozoom(plain.image, c.x, c.y, c.image, c.scale_x, c.scale_y, c.angle, c.transparent, c.opacity);
    const std::vector<Color> expected = plain.words();
    for (const RotozoomPath p : fast)
        for (const int threads : {1, 3}) {
            rotozoom_use_path(p);
            rotozoom_set_threads(threads);
            // Twice: the second batch finds the shapes the first one kept.
            for (int round = 0; round < 2; ++round) {
                OwnedImage got = target();
                draw_rotozoom_batch(got.image, calls);
                EXPECT_TRUE(got.words() == expected)
                    << rotozoom_path_name(p) << ", " << threads << " threads, round " << round;
            }
            rotozoom_set_threads(0);
        }
}

}  // namespace
