// draw_image and draw_image_alpha: placement and clipping (every texel once),
// the blitter's key and blend, the alpha rule against its formula, overlap,
// the screen as target, and the vector rows against the plain ones.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <vrell/draw/draw_image.h>
#include <vrell/draw/draw_image_internal.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/screen.h>
#include "headless_screen.h"

using namespace vrell;

namespace {
struct ImageDeleter {
    void operator()(Image* image) const { image_destroy(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

ImagePtr filled(std::int32_t w, std::int32_t h, Color (*pixel)(std::int32_t, std::int32_t)) {
    ImagePtr image(image_create(w, h));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) image_pixel(image.get(), x, y) = pixel(x, y);
    return image;
}

ImagePtr random_image(std::int32_t w, std::int32_t h, std::mt19937& rng, bool mixed_alpha) {
    ImagePtr image(image_create(w, h));
    static constexpr Color ALPHAS[] = {0x00, 0xFF, 0xFF, 0x01, 0x80, 0xFE, 0x7F};
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            Color c = rng();
            if (rng() % 5 == 0) c = (c & 0xFF000000u) | 0x00FF00FFu;  // keyed texels among them
            if (mixed_alpha) c = (c & 0x00FFFFFFu) | ALPHAS[rng() % 7] << 24;
            image_pixel(image.get(), x, y) = c;
        }
    return image;
}

std::vector<Color> slots(const Image* image) {
    const Color* p = image_pixels(image);
    return {p, p + static_cast<std::size_t>(image->height) * (image->pitch / 4)};
}

Color coded(std::int32_t x, std::int32_t y) { return 0xFF000000u | static_cast<Color>(x) << 8 | static_cast<Color>(y); }
}  // namespace

// Every texel lands once on its own pixel, wherever the source hangs over
// the target's edges; pixels outside it and the row padding are untouched.
TEST(DrawImage, EveryTexelOnceClippedOnEverySide) {
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{-4, -3}, std::pair{6, 5}, std::pair{-7, 4},
                               std::pair{9, -8}, std::pair{10, 0}, std::pair{0, 7}, std::pair{-8, 0},
                               std::pair{-100, 3}, std::pair{INT32_MAX, 0}, std::pair{INT32_MIN, INT32_MIN}}) {
        for (const bool alpha : {false, true}) {
            ImagePtr source = filled(8, 6, coded);
            ImagePtr target = filled(10, 7, [](std::int32_t, std::int32_t) { return 0xFF123456u; });
            std::vector<Color> want = slots(target.get());
            for (std::int64_t ty = 0; ty < 7; ++ty)
                for (std::int64_t tx = 0; tx < 10; ++tx) {
                    const std::int64_t sx = tx - x, sy = ty - y;
                    if (sx >= 0 && sy >= 0 && sx < 8 && sy < 6)
                        want[static_cast<std::size_t>(ty * (target->pitch / 4) + tx)] =
                            coded(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
                }
            if (alpha) {
                draw_image_alpha(target.get(), x, y, source.get(), 255);
            } else {
                draw_image(target.get(), x, y, source.get(), 1, 255);
            }
            EXPECT_EQ(slots(target.get()), want) << "at " << x << ", " << y << (alpha ? " alpha" : "");
        }
    }
}

// The blitter's blend cases, one texel over one pixel.
TEST(DrawImage, KeyAndBlendAreTheBlittersRules) {
    struct Case {
        Color texel, pixel;
        std::int32_t transparent, opacity;
        Color want;
    };
    const Case cases[] = {
        {0x00FFFFFFu, 0xFF000000u, 0, 128, 0xFF7F7F7Fu},
        {0x00FFFFFFu, 0x80000000u, 0, 128, 0xC0AAAAAAu},
        {0x12A0C0E0u, 0xFF204060u, 0, 100, 0xFF527292u},
        {0x12A0C0E0u, 0x01204060u, 0, 100, 0x649FBFDFu},
        {0x12A0C0E0u, 0x00204060u, 0, 100, 0x12A0C0E0u},  // onto alpha 0: copied whole
        {0x12A0C0E0u, 0x80204060u, 0, 255, 0x12A0C0E0u},  // opacity 255: copied whole
        {0x00FF00FFu, 0xFF204060u, 1, 255, 0xFF204060u},  // keyed, whatever the alpha
        {0xFFFF00FFu, 0xFF204060u, 1, 100, 0xFF204060u},
        {0xFFFF00FFu, 0xFF204060u, 0, 255, 0xFFFF00FFu},  // not keyed: drawn
        {0xFFFF00FEu, 0xFF204060u, 1, 255, 0xFFFF00FEu},
        {0xFFFFFFFFu, 0xFF204060u, 0, 0, 0xFF204060u},  // opacity out of range: nothing
        {0xFFFFFFFFu, 0xFF204060u, 0, 256, 0xFF204060u},
        {0xFFFFFFFFu, 0xFF204060u, 0, -1, 0xFF204060u},
    };
    for (const bool vectors : {false, true}) {
        image_rows_use_vectors(vectors);
        for (const Case& c : cases) {
            // Nine in a row, so that the vector rows see a whole group.
            ImagePtr source = filled(9, 1, [](std::int32_t, std::int32_t) { return Color{0}; });
            ImagePtr target = filled(9, 1, [](std::int32_t, std::int32_t) { return Color{0}; });
            for (std::int32_t i = 0; i < 9; ++i) {
                image_pixel(source.get(), i, 0) = c.texel;
                image_pixel(target.get(), i, 0) = c.pixel;
            }
            draw_image(target.get(), 0, 0, source.get(), c.transparent, c.opacity);
            for (std::int32_t i = 0; i < 9; ++i)
                EXPECT_EQ(image_pixel(target.get(), i, 0), c.want)
                    << std::hex << c.texel << " over " << c.pixel << " at " << std::dec << c.opacity;
        }
    }
    image_rows_use_vectors(true);
}

// The alpha rule for every texel alpha and opacity over opaque, clear and
// half-clear pixels, against the formula worked in exact fractions.
TEST(DrawImageAlpha, EveryAlphaAndOpacityByTheFormula) {
    // Nearest integer to num / den, half-way up, for den > 0.
    const auto nearest = [](std::uint64_t num, std::uint64_t den) { return (2 * num + den) / (2 * den); };
    const Color pixels[] = {0xFF204060u, 0x00204060u, 0x80F01008u, 0x01FFFFFFu};
    for (std::uint32_t opacity = 1; opacity <= 255; opacity += (opacity < 4 || opacity > 250) ? 1 : 7) {
        for (std::uint32_t as = 0; as <= 255; ++as) {
            const Color s = as << 24 | 0x00C08010u;
            for (const Color d : pixels) {
                const std::uint64_t e = nearest(as * opacity, 255);
                Color want = d;
                if (e != 0) {
                    const std::uint64_t ad = d >> 24;
                    // Source-over as fractions of 255: alpha e + ad (1 - e),
                    // colour (e cs + ad (1 - e) cd) / alpha.
                    const std::uint64_t k = ad * (255 - e);
                    const std::uint64_t total = 255 * e + k;
                    want = static_cast<Color>(nearest(total, 255)) << 24;
                    for (int shift = 0; shift <= 16; shift += 8)
                        want |= static_cast<Color>(
                                    nearest(255 * e * ((s >> shift) & 0xFF) + k * ((d >> shift) & 0xFF), total))
                                << shift;
                }
                ASSERT_EQ(image_alpha_over(s, d, opacity), want) << as << " " << opacity << " over " << std::hex << d;
            }
        }
    }
    // The documented special cases.
    EXPECT_EQ(image_alpha_over(0x80C08010u, 0xFF000000u, 255), 0xFF604008u);
    EXPECT_EQ(image_alpha_over(0x80C08010u, 0x00000000u, 255), 0x80C08010u);
    EXPECT_EQ(image_alpha_over(0x80C08010u, 0x00000000u, 128), 0x40C08010u);
    EXPECT_EQ(image_alpha_over(0xFFC08010u, 0x12345678u, 255), 0xFFC08010u);
    EXPECT_EQ(image_alpha_over(0x00C08010u, 0x12345678u, 255), 0x12345678u);
}

// A source that is the target itself is read as it was before the call.
TEST(DrawImage, ASourceSharingTheTargetIsReadFirst) {
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{-2, 1}, std::pair{3, -1}}) {
        ImagePtr image = filled(9, 7, coded);
        ImagePtr copy = filled(9, 7, coded);
        ImagePtr want = filled(9, 7, coded);
        draw_image(want.get(), x, y, copy.get(), 0, 255);
        draw_image(image.get(), x, y, image.get(), 0, 255);
        EXPECT_EQ(slots(image.get()), slots(want.get())) << x << ", " << y;
        ImagePtr again = filled(9, 7, coded);
        draw_image_alpha(again.get(), x, y, again.get(), 200);
        ImagePtr want_alpha = filled(9, 7, coded);
        draw_image_alpha(want_alpha.get(), x, y, copy.get(), 200);
        EXPECT_EQ(slots(again.get()), slots(want_alpha.get())) << x << ", " << y;
    }
}

TEST(DrawImage, TheScreenUnderItsLockAndNothingWithoutOne) {
    ImagePtr source = filled(4, 3, coded);
    draw_image(nullptr, 0, 0, source.get(), 0, 255);  // no screen: nothing, no failure
    draw_image_alpha(nullptr, 0, 0, source.get(), 255);
    HeadlessScreen screen(16, 8, 0);
    draw_image(nullptr, 2, 1, source.get(), 0, 255);
    EXPECT_FALSE(screen_locked()) << "the lock taken for the call is released";
    draw_image_alpha(nullptr, 12, 6, source.get(), 255);
    const Color* frame = screen_pixels();
    EXPECT_EQ(frame[1 * 16 + 2], coded(0, 0));
    EXPECT_EQ(frame[3 * 16 + 5], coded(3, 2));
    EXPECT_EQ(frame[7 * 16 + 15], coded(3, 1));
    screen_lock();
    draw_image(nullptr, 0, 0, source.get(), 0, 255);
    EXPECT_TRUE(screen_locked()) << "a lock the caller holds stays held";
    screen_unlock();
    EXPECT_EQ(frame[0], coded(0, 0));
    draw_image(nullptr, 0, 0, nullptr, 0, 255);  // no source: nothing
}

// An old-layout source (4-byte header) is drawn like the same pixels in an image.
TEST(DrawImage, OldLayoutSource) {
    std::vector<unsigned char> block(4 + 3 * 2 * 4);
    const unsigned char header[4] = {3 << 3 | 4, 0, 2, 0};
    std::memcpy(block.data(), header, 4);
    for (std::int32_t i = 0; i < 6; ++i) {
        const Color c = coded(i % 3, i / 3);
        std::memcpy(block.data() + 4 + 4 * i, &c, 4);
    }
    ImagePtr target = filled(5, 4, [](std::int32_t, std::int32_t) { return Color{0xFF000000u}; });
    draw_image(target.get(), 1, 1, reinterpret_cast<const Image*>(block.data()), 0, 255);
    EXPECT_EQ(image_pixel(target.get(), 1, 1), coded(0, 0));
    EXPECT_EQ(image_pixel(target.get(), 3, 2), coded(2, 1));
    EXPECT_EQ(image_pixel(target.get(), 4, 2), 0xFF000000u);
}

// The vector rows write what the plain rows write, for every opacity class,
// keyed or not, destinations of every alpha kind, any row length.
TEST(DrawImageVectors, EqualThePlainRows) {
    if (!image_rows_avx2_available()) GTEST_SKIP() << "this CPU has no AVX2";
    std::mt19937 rng(7);
    for (const std::uint32_t opacity : {1u, 2u, 64u, 100u, 127u, 128u, 129u, 200u, 254u, 255u}) {
        for (const bool mixed_destination : {false, true}) {
            for (std::int32_t width = 1; width <= 41; width += 4) {
                ImagePtr source = random_image(width, 3, rng, true);
                ImagePtr under = random_image(width, 3, rng, mixed_destination);
                if (!mixed_destination)
                    for (std::int32_t y = 0; y < 3; ++y)
                        for (std::int32_t x = 0; x < width; ++x) image_pixel(under.get(), x, y) |= 0xFF000000u;
                for (int kind = 0; kind < 3; ++kind) {
                    std::vector<Color> got[2];
                    for (const bool vectors : {false, true}) {
                        image_rows_use_vectors(vectors);
                        ImagePtr target(image_create(width, 3));
                        std::memcpy(image_pixels(target.get()), image_pixels(under.get()),
                                    static_cast<std::size_t>(3 * under->pitch));
                        if (kind == 2) {
                            draw_image_alpha(target.get(), 0, 0, source.get(), static_cast<std::int32_t>(opacity));
                        } else {
                            draw_image(target.get(), 0, 0, source.get(), kind, static_cast<std::int32_t>(opacity));
                        }
                        got[vectors] = slots(target.get());
                    }
                    ASSERT_EQ(got[1], got[0]) << "opacity " << opacity << " width " << width << " kind " << kind
                                              << (mixed_destination ? " mixed" : " opaque");
                }
            }
        }
    }
    image_rows_use_vectors(true);
}
