// What the OpenGL back end draws on Mesa, read back from a headless OpenGL
// screen (EGL, no display needed): where boxes land, how alpha blends, the
// font's glyphs at scale 1 and 2, transparent texture margins, the mirrored
// rotated sprite and the mipmap chain.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <string>
#include <vector>

#include <vrell/gl/gl.h>
#include <vrell/runtime/font.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {

// A headless OpenGL screen of the given size for one test.
struct GlPixels {
    std::int32_t width, height;
    GlPixels(std::int32_t w, std::int32_t h) : width(w), height(h) {
        headless_select();
        EXPECT_TRUE(runtime_start(0, nullptr)) << runtime_error();
        gl_screen(w, h, 0);
        EXPECT_TRUE(screen_opengl()) << runtime_error();
    }
    ~GlPixels() { runtime_stop(); }
    GlPixels(const GlPixels&) = delete;
    GlPixels& operator=(const GlPixels&) = delete;

    // The screen as 0xAARRGGBB words, row 0 at the top.
    std::vector<Color> read() const {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<Color> out(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &rgba[4 * (static_cast<std::size_t>(height - 1 - y) * width + x)];
                out[static_cast<std::size_t>(y) * width + x] = color_argb(p[3], p[0], p[1], p[2]);
            }
        return out;
    }
    Color at(const std::vector<Color>& shot, int x, int y) const {
        return shot[static_cast<std::size_t>(y) * width + x] | 0xFF000000u;
    }
};

// A 32-bit image block made in the test, pixels from a function of (x, y).
struct TestImage {
    std::vector<std::uint8_t> block;
    Image* image() { return reinterpret_cast<Image*>(block.data()); }
    template <typename F>
    TestImage(std::int32_t w, std::int32_t h, F pixel) {
        const std::int32_t pitch = (w * 4 + 15) & ~15;
        block.assign(32 + static_cast<std::size_t>(h) * pitch, 0);
        Image header{IMAGE_TYPE, 4, w, h, pitch, {}};
        std::memcpy(block.data(), &header, sizeof header);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image_pixel(image(), x, y) = pixel(x, y);
    }
};

constexpr Color BLACK = 0xFF000000u;
constexpr Color WHITE = 0xFFFFFFFFu;
constexpr Color RED = 0xFFFF0000u;
constexpr Color GREEN = 0xFF00FF00u;
constexpr Color BLUE = 0xFF0000FFu;

TEST(GlPixels, FilledBoxLandsWhereTheProjectionPutsIt) {
    GlPixels screen(800, 600);
    gl_clear(BLACK);
    gl_box_filled(700, 100, 750, 150, WHITE, 0);
    const std::vector<Color> shot = screen.read();
    // Unit x lies at x * 800 / 799 pixels: 700 at 700.88, 750 at 750.94, so
    // the columns 701 to 750 are covered (pixel centres 701.5 ... 750.5);
    // 100 at 100.17 and 150 at 150.25 give the rows 100 to 149.
    int lit = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool inside = x >= 701 && x <= 750 && y >= 100 && y <= 149;
            if (screen.at(shot, x, y) == WHITE) ++lit;
            if (inside != (screen.at(shot, x, y) == WHITE)) {
                ADD_FAILURE() << "pixel " << x << ", " << y;
                return;
            }
        }
    EXPECT_EQ(lit, 50 * 50);
}

TEST(GlPixels, AlphaBlendsOverWhatIsBeneath) {
    GlPixels screen(64, 64);
    gl_clear(WHITE);
    gl_box_filled(0, 0, 31, 63, 0x80000000u, 0);  // half black: about half as bright
    gl_box_filled(32, 0, 63, 63, 0x00000000u, 0);  // alpha 0: unchanged
    gl_circle_filled(48, 32, 10, 0x00FF0000u);
    const std::vector<Color> shot = screen.read();
    const Color darkened = screen.at(shot, 10, 10);
    for (int shift : {0, 8, 16}) {
        const int channel = static_cast<int>((darkened >> shift) & 0xFFu);
        EXPECT_GE(channel, 126);
        EXPECT_LE(channel, 128);
    }
    EXPECT_EQ(screen.at(shot, 48, 32), WHITE);
    EXPECT_EQ(screen.at(shot, 60, 10), WHITE);
}

// Whether font cell (k, j) of a glyph drawn at scale 2 from pen (px, py)
// shows the foreground, sampled at the middle of its 2 x 2 pixel square.
TEST(GlPixels, TextShowsTheGlyphsAtScaleTwo) {
    GlPixels screen(200, 100);
    gl_clear(BLACK);
    const std::string text = "Vr#";
    gl_text(5, 10, text, WHITE, BLUE, 2.0);
    const std::vector<Color> shot = screen.read();
    for (std::size_t g = 0; g < text.size(); ++g)
        for (int j = 0; j < 14; ++j)
            for (int k = 0; k < 8; ++k) {
                const bool set = (font_glyph(FONT_8X14, static_cast<std::uint8_t>(text[g]))[j] >> k) & 1;
                // Font unit u covers screen units 2u to 2u + 2, pixels
                // about 2u + 1 to 2u + 2 of the 200 / 199 projection.
                const int x = static_cast<int>(2 * (5 + 8 * g + k) + 1);
                const int y = 2 * (10 + j) + 1;
                ASSERT_EQ(screen.at(shot, x, y), set ? WHITE : BLUE) << "glyph " << g << " cell " << k << ", " << j;
            }
}

TEST(GlPixels, TextAtScaleOneLightsOnlyGlyphPixels) {
    // Points at whole units fall on pixel edges, so not every one lights a
    // pixel; those that do light the pixel of their own cell.
    GlPixels screen(100, 40);
    gl_clear(BLACK);
    const std::string text = "Ag";
    gl_text(10, 10, text, WHITE, 0, 1.0);
    const std::vector<Color> shot = screen.read();
    int lit = 0, set_bits = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            if (screen.at(shot, x, y) != WHITE) continue;
            ++lit;
            const int g = (x - 10) / 8, k = (x - 10) % 8, j = y - 10;
            ASSERT_TRUE(x >= 10 && g < 2 && j >= 0 && j < 14) << "lit outside the text: " << x << ", " << y;
            EXPECT_TRUE((font_glyph(FONT_8X14, static_cast<std::uint8_t>(text[g]))[j] >> k) & 1) << x << ", " << y;
        }
    for (char ch : text)
        for (std::uint8_t row : font_glyph(FONT_8X14, static_cast<std::uint8_t>(ch))) set_bits += std::popcount(row);
    EXPECT_GT(lit, set_bits / 3) << "of " << set_bits;
}

TEST(GlPixels, TextureOfA100x50ImageHasTransparentMargins) {
    GlPixels screen(256, 256);
    gl_clear(BLUE);
    TestImage image(100, 50, [](int, int) { return RED; });
    const std::int32_t texture = gl_make_texture(image.image());
    ASSERT_GT(texture, 0);
    // Drawn 1:1 at (0, 0): the image covers texels 14 to 113 across and 39 to
    // 88 down; the rest of the 128 x 128 square shows the blue beneath.
    gl_sprite(0, 0, texture, 128.0, 255);
    const std::vector<Color> shot = screen.read();
    EXPECT_EQ(screen.at(shot, 64, 64), RED);
    EXPECT_EQ(screen.at(shot, 20, 45), RED);
    EXPECT_EQ(screen.at(shot, 64, 20), BLUE);   // top margin
    EXPECT_EQ(screen.at(shot, 64, 110), BLUE);  // bottom margin
    EXPECT_EQ(screen.at(shot, 5, 64), BLUE);    // left margin
    EXPECT_EQ(screen.at(shot, 122, 64), BLUE);  // right margin
    // Texturing is off again: a box drawn after the sprite is plain white.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    gl_box_filled(150, 150, 200, 200, WHITE, 0);
    EXPECT_EQ(screen.at(screen.read(), 175, 175), WHITE);
}

TEST(GlPixels, DeletedTextureIsNoLongerATexture) {
    GlPixels screen(64, 64);
    TestImage image(8, 8, [](int, int) { return RED; });
    const std::int32_t texture = gl_make_texture(image.image());
    const std::int32_t other = gl_make_texture(image.image());
    ASSERT_GT(texture, 0);
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(texture)));
    gl_delete_texture(static_cast<unsigned>(texture));
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(texture)));
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(other))) << "only the one named";
}

TEST(GlPixels, RotatedSpriteAtAngleZeroIsMirrored) {
    GlPixels screen(256, 128);
    gl_clear(BLACK);
    // Left half red, right half green; a 64 x 64 texture with no margin.
    TestImage image(64, 64, [](int x, int) { return x < 32 ? RED : GREEN; });
    const std::int32_t texture = gl_make_texture(image.image());
    gl_sprite(16, 32, texture, 64.0, 255);
    // Same size: corners 32 sqrt 2 from the centre (176, 64).
    gl_sprite_rotated(176, 64, texture, 45.254833995939045, 0.0, 255);
    const std::vector<Color> shot = screen.read();
    EXPECT_EQ(screen.at(shot, 24, 64), RED);
    EXPECT_EQ(screen.at(shot, 72, 64), GREEN);
    EXPECT_EQ(screen.at(shot, 152, 64), GREEN);
    EXPECT_EQ(screen.at(shot, 200, 64), RED);
}

TEST(GlPixels, OpacityScalesTheTextureAlpha) {
    GlPixels screen(64, 64);
    gl_clear(BLACK);
    TestImage image(8, 8, [](int, int) { return WHITE; });
    const std::int32_t texture = gl_make_texture(image.image());
    gl_sprite(0, 0, texture, 32.0, 128);
    gl_sprite(32, 32, texture, 32.0, 0);
    const std::vector<Color> shot = screen.read();
    const int half = static_cast<int>(shot[16 * 64 + 16] & 0xFFu);
    EXPECT_GE(half, 127);
    EXPECT_LE(half, 129);
    EXPECT_EQ(screen.at(shot, 48, 48), BLACK);
}

TEST(GlPixels, EveryMipmapLevelIsWhatGluBuildsFromTheTexels) {
    GlPixels screen(16, 16);
    const auto pixel = [](int x, int y) {
        return (x + y) % 7 == 0 ? MASK_COLOR : color_argb(0x40, 3 * x, 5 * y, (x * y) & 0xFF);
    };
    TestImage image(37, 21, pixel);
    // The texels the texture must hold: the image centred in 64 x 64, red,
    // green, blue, alpha in memory, the mask and the margins all zero.
    constexpr int S = 64, OX = 13, OY = 21;
    std::vector<std::uint8_t> texels(S * S * 4, 0);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            const Color p = pixel(x, y);
            if (p == MASK_COLOR) continue;
            std::uint8_t* t = &texels[4 * (static_cast<std::size_t>(y + OY) * S + x + OX)];
            t[0] = color_red(p);
            t[1] = color_green(p);
            t[2] = color_blue(p);
            t[3] = 255;
        }
    const std::int32_t texture = gl_make_texture(image.image());
    ASSERT_GT(texture, 0);
    GLuint reference = 0;
    glGenTextures(1, &reference);
    glBindTexture(GL_TEXTURE_2D, reference);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, S, S, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const auto level_of = [](GLuint name, int level, GLint* side) {
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, side);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(*side) * *side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (*side > 0) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    int levels = 0;
    for (int level = 0;; ++level) {
        GLint side = 0, reference_side = 0;
        const std::vector<std::uint8_t> ours = level_of(static_cast<GLuint>(texture), level, &side);
        const std::vector<std::uint8_t> built = level_of(reference, level, &reference_side);
        ASSERT_EQ(side, reference_side) << "level " << level;
        if (side == 0) break;
        EXPECT_EQ(side, S >> level);
        EXPECT_EQ(ours, built) << "level " << level;
        if (level == 0) {
            EXPECT_EQ(ours, texels);
        }
        ++levels;
    }
    EXPECT_EQ(levels, 7);  // 64, 32, ..., 1
    GLint min_filter = 0, mag_filter = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(mag_filter, GL_LINEAR);
}

TEST(GlPixels, ScreenLeavesTheStateTheBackEndReliesOn) {
    GlPixels screen(640, 480);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint value = 0;
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    GLdouble projection[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(static_cast<float>(projection[0]), static_cast<float>(2.0 / 639));  // kept in single precision
    EXPECT_FLOAT_EQ(static_cast<float>(projection[5]), static_cast<float>(-2.0 / 479));
    EXPECT_DOUBLE_EQ(projection[12], -1.0);
    EXPECT_DOUBLE_EQ(projection[13], 1.0);
    EXPECT_STRNE(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "");
}

TEST(GlPixels, ClearColourAndScreensOpenedAgain) {
    GlPixels screen(32, 32);
    gl_clear(0xFF123456u);
    EXPECT_EQ(screen.at(screen.read(), 31, 31), 0xFF123456u);
    // A new mode gets a new context of its size, with the state set again.
    gl_screen(48, 16, 0);
    screen.width = 48;
    screen.height = 16;
    gl_clear(BLACK);
    gl_box_filled(0, 0, 47, 15, GREEN, 0);
    EXPECT_EQ(screen.at(screen.read(), 47, 15), GREEN);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST(GlPixels, SoftwareScreensStayAsTheyWere) {
    headless_select();
    ASSERT_TRUE(runtime_start(0, nullptr));
    ASSERT_TRUE(screen_open(64, 48, 32, 0, SCREEN_ALPHA, 0));
    EXPECT_FALSE(screen_opengl());
    EXPECT_NE(screen_pixels(), nullptr);
    screen_flip();
    EXPECT_EQ(headless_present_count(), 1);
    runtime_stop();
}

}  // namespace
