/*
 * Opens an OpenGL screen with one texture, then paints a scene computed afresh from the time and
 * frame number passed in. Nothing is kept between frames except the texture number in Tour, so the
 * same arguments ask for the same picture. tour_open must succeed first, and the caller flips
 * after each tour_frame.
 */
#include "tour.h"

#include <cmath>

#include <vrell/gl/gl.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

using namespace vrell;

namespace {
constexpr Color BACKGROUND = 0xFF183048u;
constexpr Color WHITE = 0xFFFFFFFFu;
constexpr Color YELLOW = 0xFFE0C020u;
constexpr Color GREEN = 0xFF20C060u;
constexpr double PI = 3.141592653589793;

void primitives(double t) {
    // Opaque shapes first, translucent ones over them.
    gl_box_filled(20, 180, 140, 280, YELLOW, 0);
    // The last argument 1 makes 120, 100 an offset from the first corner, where the 0 above makes
    // 140, 280 the corner itself. Both name the same rectangle: 20 + 120 = 140 and 180 + 100 =
    // 280.
    gl_box(20, 180, 120, 100, WHITE, 1);
    gl_box_filled(80, 230, 120, 100, 0x80FF2020u, 1);
    gl_box(90, 240, 100, 80, 0xC0FFFFFFu, 1);
    gl_circle_filled(320, 240, 60, GREEN);
    gl_circle(320, 240, 80, WHITE);
    gl_circle(320, 240, 30, 0xFF000000u);
    gl_circle_filled(380, 300, 50, 0x6000A0FFu);
    gl_circle(380, 300, 170, 0x40FFFFFFu);  // radius past 160: the finest rim
    // A star of lines turning slowly, relative ends.
    for (int i = 0; i < 12; ++i) {
        // Twelve spokes 30 degrees apart, turning at half a radian a second, so a full turn takes
        // about 12.6 s.
        const double a = t * 0.5 + i * PI / 6.0;
        const auto dx = static_cast<std::int32_t>(std::lround(std::cos(a) * 55.0));
        const auto dy = static_cast<std::int32_t>(std::lround(std::sin(a) * 55.0));
        gl_line(110, 400, dx, dy, i % 2 ? 0xFFFF8040u : 0xA0FFFFFFu, 1);
    }
    gl_line(200, 340, 440, 460, 0xFFFFFFFFu, 0);
    // A dotted rule of points.
    for (int x = 200; x < 440; x += 4) gl_point(x, 480, WHITE);
}

void texts(std::int64_t frame) {
    gl_text(8, 8, "Vrell\tOpenGL back end", WHITE, 0, 2.0);
    gl_text(16, 64, "gl_point\tgl_line\tgl_box\tgl_circle\nfilled and outlined, with alpha\ttab stops every 70",
            0xFFFFE080u, 0xC0000000u, 1.0);
    gl_text(21, 133, "Scale 0.75, no background:\tlines 9 pixels apart\nline two\tand a tab", 0xFFA0E0FFu, 0, 0.75);
    gl_text(6, 250, "Scale 2\nwith a background", 0xFF000000u, 0xA0FFFFFFu, 2.0);
    const std::string status = "Escape quits\tframe " + std::to_string(frame);
    gl_text(16, 580, status, 0xFFC0C0C0u, 0, 1.0);
}

void sprites(const Tour& tour, double t) {
    // Upright, its opacity breathing.
    const auto pulse = static_cast<std::int32_t>(std::lround(160.0 + 95.0 * std::sin(t * 2.0)));
    gl_sprite(500, 190, tour.sprite, 128.0, pulse);
    // A ring of small turning sprites, each with its own opacity, about a
    // large one that turns the other way.
    for (int i = 0; i < 12; ++i) {
        const double a = t * 0.7 + i * PI / 6.0;
        const auto x = static_cast<std::int32_t>(std::lround(640.0 + std::cos(a) * 130.0));
        const auto y = static_cast<std::int32_t>(std::lround(420.0 + std::sin(a) * 130.0));
        // Opacity climbs from 40 at i = 0 to 238 at i = 11; more sprites would need a smaller step
        // to stay within 255. Adding i sets neighbours one radian apart in their spin.
        gl_sprite_rotated(x, y, tour.sprite, 24.0, t * 3.0 + i, 40 + i * 18);
    }
    gl_sprite_rotated(640, 420, tour.sprite, 80.0, -t, 255);
}
}  // namespace

bool tour_open(const char* sprite_path, Tour& tour, std::string& why) {
    // The call's outcome is read from screen_opengl, which has to be asked before any texture is
    // made.
    gl_screen(TOUR_WIDTH, TOUR_HEIGHT, 0);
    if (!screen_opengl()) {
        why = std::string("cannot open the 800 x 600 OpenGL screen: ") + runtime_error();
        return false;
    }
    tour.sprite = gl_load_texture(sprite_path);
    if (tour.sprite == 0) {
        why = std::string("cannot make a texture of \"") + sprite_path + "\" (missing or unreadable bitmap)";
        return false;
    }
    return true;
}

void tour_frame(const Tour& tour, double t, std::int64_t frame) {
    // Later calls paint over earlier ones, so the clear must come first and the texts last to stay
    // readable.
    gl_clear(BACKGROUND);
    primitives(t);
    sprites(tour, t);
    texts(frame);
}
