#include <vrell/gl/gl.h>

#include <GL/gl.h>

#include <vrell/gl/gl_internal.h>
#include <vrell/runtime/screen.h>

namespace vrell {

std::int32_t gl_width = 0;
std::int32_t gl_height = 0;

void gl_screen(std::int32_t width, std::int32_t height, std::int32_t flags) {
    gl_width = width;
    gl_height = height;
    // Without a mode there is no current context, and OpenGL calls without
    // one are undefined.
    if (!screen_open(width, height, 32, 0, flags | SCREEN_OPENGL, 0)) return;
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // width and height are at least 1 once the mode is set, so these never
    // overflow. The edges land on pixel centres one off, on purpose: pictures
    // drawn so far rely on it.
    const std::int32_t right = width - 1;
    const std::int32_t bottom = height - 1;
    glOrtho(0.0, static_cast<GLdouble>(right), static_cast<GLdouble>(bottom), 0.0, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
}

void gl_clear(Color colour) {
    if (!screen_opengl()) return;
    const GlColor c = gl_color(colour);
    glClearColor(c.red, c.green, c.blue, c.alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

void gl_flip() {
    if (screen_opengl()) screen_flip();
}

}  // namespace vrell
