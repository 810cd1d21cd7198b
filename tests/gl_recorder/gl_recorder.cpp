/*
 * Defines the C entry points of OpenGL and GLU so that a call to one appends a GlCall to a single
 * list instead of drawing. Entry points with more to keep, such as texture names or pixels, add it
 * to the entry that record has just appended. The list, the size limit and the next texture name
 * are process-wide and unlocked, so calls must not come from two threads at once.
 * gl_recorder_reset empties the list only; the limit and the name counter carry over into the next
 * recording.
 */
#include "gl_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <initializer_list>

namespace {
std::vector<GlCall> calls;
GLint max_texture_size = 16384;
// Starts at 1 because OpenGL reserves name 0 for the default texture. No reset winds it back, so a
// test must compare with the name it was given.
GLuint next_texture = 1;

void record(const char* name, std::initializer_list<double> args) { calls.push_back({name, args, {}}); }

// Reads four bytes a pixel without row padding, whatever format the call named. The sides are
// widened before multiplying, as 32768 x 32768 x 4 does not fit an int.
std::vector<std::uint8_t> rgba_bytes(GLint width, GLint height, const void* data) {
    if (data == nullptr || width <= 0 || height <= 0) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return {bytes, bytes + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4};
}
}  // namespace

// This is the live list, not a copy: a later call can move its entries and a reset removes them.
const std::vector<GlCall>& gl_recorder_calls() { return calls; }
void gl_recorder_reset() { calls.clear(); }
void gl_recorder_set_max_texture_size(std::int32_t size) { max_texture_size = size; }

std::string gl_recorder_names() {
    std::string out;
    for (const GlCall& c : calls) out += (out.empty() ? "" : " ") + c.name;
    return out;
}

extern "C" {
void glDisable(GLenum cap) { record("glDisable", {double(cap)}); }
void glEnable(GLenum cap) { record("glEnable", {double(cap)}); }
void glBlendFunc(GLenum s, GLenum d) { record("glBlendFunc", {double(s), double(d)}); }
void glMatrixMode(GLenum mode) { record("glMatrixMode", {double(mode)}); }
void glLoadIdentity() { record("glLoadIdentity", {}); }
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    record("glOrtho", {l, r, b, t, n, f});
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { record("glClearColor", {r, g, b, a}); }
void glClear(GLbitfield mask) { record("glClear", {double(mask)}); }
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { record("glColor4f", {r, g, b, a}); }
void glBegin(GLenum mode) { record("glBegin", {double(mode)}); }
void glEnd() { record("glEnd", {}); }
void glVertex2f(GLfloat x, GLfloat y) { record("glVertex2f", {x, y}); }
void glTexCoord2f(GLfloat s, GLfloat t) { record("glTexCoord2f", {s, t}); }
void glGenTextures(GLsizei n, GLuint* names) {
    record("glGenTextures", {double(n)});
    for (GLsizei i = 0; i < n; ++i) names[i] = next_texture++;
}
void glDeleteTextures(GLsizei n, const GLuint* names) {
    record("glDeleteTextures", {double(n)});
    // The names follow the count: deleting texture 5 records {1, 5}.
    for (GLsizei i = 0; i < n; ++i) calls.back().args.push_back(names[i]);
}
void glBindTexture(GLenum target, GLuint name) { record("glBindTexture", {double(target), double(name)}); }
void glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const GLvoid* data) {
    record("glTexImage2D", {double(target), double(level), double(internal), double(w), double(h), double(border),
                            double(format), double(type)});
    calls.back().pixels = rgba_bytes(w, h, data);
}
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    record("glTexParameteri", {double(target), double(name), double(value)});
}
void glGetIntegerv(GLenum name, GLint* value) {
    // Any query but the texture size answers with a single 0.
    record("glGetIntegerv", {double(name)});
    *value = name == GL_MAX_TEXTURE_SIZE ? max_texture_size : 0;
}
GLint gluBuild2DMipmaps(GLenum target, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type,
                        const void* data) {
    record("gluBuild2DMipmaps",
           {double(target), double(internal), double(w), double(h), double(format), double(type)});
    calls.back().pixels = rgba_bytes(w, h, data);
    // Zero is GLU's code for success.
    return 0;
}
}
