/*
 * Draws a texture on one quad, upright or turned. Both procedures check the screen, work out four
 * corners in double and leave the drawing to textured_quad, which pairs corner i with texture
 * corner i, so the order of the corners decides how the picture lies.
 */
#include <vrell/gl/gl.h>

#include <GL/gl.h>

#include <cmath>

#include <vrell/runtime/screen.h>

namespace vrell {

namespace {
// Corner angles of a turned sprite, in the order the texture corners (0, 0),
// (0, 1), (1, 1), (1, 0) take them.
constexpr double CORNER_OFFSETS[4] = {5.497787143782138, 0.7853981633974483, 2.356194490192345,
                                      3.926990816987241};
constexpr GLfloat TEXTURE_CORNERS[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};

struct Point {
    double x, y;
};

// The textured quad through four corners, texturing on just for it.
void textured_quad(std::int32_t texture, std::int32_t opacity, const Point (&corner)[4]) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<GLfloat>(opacity / 255.0));
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        // The texture coordinate goes first because glVertex2f takes whichever one is current when
        // it is called.
        glTexCoord2f(TEXTURE_CORNERS[i][0], TEXTURE_CORNERS[i][1]);
        glVertex2f(static_cast<GLfloat>(corner[i].x), static_cast<GLfloat>(corner[i].y));
    }
    glEnd();
    // Left on, texturing would also affect later points, lines and boxes, which do not switch it
    // off themselves.
    glDisable(GL_TEXTURE_2D);
}
}  // namespace

void gl_sprite(std::int32_t x, std::int32_t y, std::int32_t texture, double size, std::int32_t opacity) {
    if (!screen_opengl()) return;
    const double left = x;
    const double top = y;
    const Point corner[4] = {{left, top}, {left, top + size}, {left + size, top + size}, {left + size, top}};
    textured_quad(texture, opacity, corner);
}

void gl_sprite_rotated(std::int32_t x, std::int32_t y, std::int32_t texture, double radius, double angle,
                       std::int32_t opacity) {
    if (!screen_opengl()) return;
    Point corner[4];
    for (int i = 0; i < 4; ++i) {
        const double theta = angle + CORNER_OFFSETS[i];
        // With y downwards, a growing theta turns clockwise. At angle 0 and radius 10, corner 0
        // lies near (x + 7.07, y - 7.07), the upper right, yet takes texture corner (0, 0), hence
        // the mirroring.
        corner[i] = {x + radius * std::cos(theta), y + radius * std::sin(theta)};
    }
    textured_quad(texture, opacity, corner);
}

}  // namespace vrell
