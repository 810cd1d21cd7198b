/*
 * Draws points, lines, boxes and circles, each as a single glBegin/glEnd batch. The procedures of
 * gl.h test for an open OpenGL screen first, directly or through box and circle, which also take
 * the primitive mode that decides between outline and fill. gl_point_at and gl_quad_at skip that
 * test, so their callers must have made it. Sums stay in 64-bit integers or doubles until
 * vertex_value narrows each coordinate.
 */
#include <vrell/gl/gl.h>

#include <GL/gl.h>

#include <cmath>

#include <vrell/gl/gl_internal.h>
#include <vrell/runtime/screen.h>

namespace vrell {

namespace {
constexpr double CIRCLE_STEP = 0.3926990816987241;  // pi / 8
// The slack above 2 pi absorbs the rounding of the repeated additions in circle, so the closing
// vertex is not lost; it is far smaller than the finest step, so no extra vertex gets in.
constexpr double CIRCLE_END = 6.283285307179586;    // 2 pi + 0.0001

GLfloat vertex_value(double v) { return static_cast<GLfloat>(v); }

// The second corner: as given, or an offset from the first. In 64 bits, as a
// 32-bit sum could overflow.
std::int64_t second_corner(std::int32_t first, std::int32_t second, std::int32_t relative) {
    // Widening comes before the addition: 2000000000 + 2000000000 gives 4000000000, past the
    // 32-bit limit.
    return relative != 0 ? std::int64_t{first} + second : std::int64_t{second};
}

// The corners run round the perimeter, as GL_LINE_LOOP and GL_QUADS both need; swapping two
// neighbours would cross the edges. From (10, 20) and (15, 25) come (10, 20), (15, 20), (15, 25),
// (10, 25).
void corners(GLenum mode, double x1, double y1, double x2, double y2, Color colour) {
    gl_set_color(colour);
    glBegin(mode);
    glVertex2f(vertex_value(x1), vertex_value(y1));
    glVertex2f(vertex_value(x2), vertex_value(y1));
    glVertex2f(vertex_value(x2), vertex_value(y2));
    glVertex2f(vertex_value(x1), vertex_value(y2));
    glEnd();
}

void box(GLenum mode, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color colour,
         std::int32_t relative) {
    if (!screen_opengl()) return;
    corners(mode, x1, y1, static_cast<double>(second_corner(x1, x2, relative)),
            static_cast<double>(second_corner(y1, y2, relative)), colour);
}

void circle(GLenum mode, std::int32_t x, std::int32_t y, std::int32_t radius, Color colour) {
    if (!screen_opengl()) return;
    double step = CIRCLE_STEP;
    // The two tests add up: radius 100 passes only the first and gets pi/16, radius 200 passes
    // both and gets pi/32.
    if (radius > 32) step /= 2.0;
    if (radius > 160) step /= 2.0;
    gl_set_color(colour);
    glBegin(mode);
    // The fan's first vertex is the hub that all its triangles share; an outline must not include
    // it.
    if (mode == GL_TRIANGLE_FAN) glVertex2f(vertex_value(x), vertex_value(y));
    for (double angle = 0.0; angle <= CIRCLE_END; angle += step) {
        const double r = radius;
        glVertex2f(vertex_value(x + r * std::sin(angle)), vertex_value(y + r * std::cos(angle)));
    }
    glEnd();
}
}  // namespace

void gl_point_at(double x, double y, Color colour) {
    gl_set_color(colour);
    glBegin(GL_POINTS);
    glVertex2f(vertex_value(x), vertex_value(y));
    glEnd();
}

void gl_quad_at(double x1, double y1, double x2, double y2, Color colour) {
    corners(GL_QUADS, x1, y1, x2, y2, colour);
}

void gl_point(std::int32_t x, std::int32_t y, Color colour) {
    if (screen_opengl()) gl_point_at(x, y, colour);
}

void gl_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color colour,
             std::int32_t relative) {
    if (!screen_opengl()) return;
    const auto x2w = static_cast<double>(second_corner(x1, x2, relative));
    const auto y2w = static_cast<double>(second_corner(y1, y2, relative));
    gl_set_color(colour);
    glBegin(GL_LINES);
    glVertex2f(vertex_value(x1), vertex_value(y1));
    glVertex2f(vertex_value(x2w), vertex_value(y2w));
    glEnd();
}

void gl_box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color colour,
            std::int32_t relative) {
    box(GL_LINE_LOOP, x1, y1, x2, y2, colour, relative);
}

void gl_box_filled(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color colour,
                   std::int32_t relative) {
    box(GL_QUADS, x1, y1, x2, y2, colour, relative);
}

void gl_circle(std::int32_t x, std::int32_t y, std::int32_t radius, Color colour) {
    circle(GL_LINE_LOOP, x, y, radius, colour);
}

void gl_circle_filled(std::int32_t x, std::int32_t y, std::int32_t radius, Color colour) {
    circle(GL_TRIANGLE_FAN, x, y, radius, colour);
}

}  // namespace vrell
