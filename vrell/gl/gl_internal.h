// Internal: what the OpenGL back end's files share. Not part of the public
// interface.
#pragma once

#include <GL/gl.h>

#include <vrell/runtime/color.h>

namespace vrell {

struct GlColor {
    GLfloat red, green, blue, alpha;
};

// Each byte of 0xAARRGGBB over 255.0, in double, handed on as a float.
inline GlColor gl_color(Color colour) {
    const auto channel = [colour](int shift) {
        return static_cast<GLfloat>(static_cast<double>((colour >> shift) & 0xFFu) / 255.0);
    };
    return {channel(16), channel(8), channel(0), channel(24)};
}

inline void gl_set_color(Color colour) {
    const GlColor c = gl_color(colour);
    glColor4f(c.red, c.green, c.blue, c.alpha);
}

// A filled box with corners already placed; the text cells use it with
// corners beyond the 32-bit range of gl_box_filled's arguments.
void gl_quad_at(double x1, double y1, double x2, double y2, Color colour);
// A point, likewise.
void gl_point_at(double x, double y, Color colour);

}  // namespace vrell
