// A stand-in for libGL and libGLU in tests: it defines the OpenGL 1.1 entry
// points and gluBuild2DMipmaps that the OpenGL back end calls and records
// each call, with its arguments, in order. A program linked with it instead
// of the system's libraries draws nothing; its calls can be compared with the
// stream they must make. gluBuild2DMipmaps is recorded as the one call the
// back end makes, not as the uploads the real GLU makes inside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GlCall {
    std::string name;
    // Every argument as a double (float and integer arguments are exact in
    // one); pointer arguments are left out.
    std::vector<double> args;
    // The pixels handed to glTexImage2D and gluBuild2DMipmaps, width x height
    // RGBA bytes; empty for other calls.
    std::vector<std::uint8_t> pixels;
};

// The calls since the last gl_recorder_reset, oldest first.
const std::vector<GlCall>& gl_recorder_calls();
void gl_recorder_reset();

// What glGetIntegerv(GL_MAX_TEXTURE_SIZE) reports (16384 by default).
void gl_recorder_set_max_texture_size(std::int32_t size);

// The names of the recorded calls, e.g. "glBegin glVertex2f glEnd".
std::string gl_recorder_names();
