// Internal: the headless back end's OpenGL context, made with EGL on the
// surfaceless platform (no display, no window system) and drawing into a
// pbuffer of the screen's size. Not part of the public interface.
#pragma once

#include <cstdint>
#include <string>

namespace vrell {

// Makes a width x height context current on the calling thread. Returns false
// with the reason in why when EGL offers no display, config or context.
bool egl_context_open(std::int32_t width, std::int32_t height, std::string& why);

// Releases the context and its surface; the EGL display stays initialised
// for the next one. Safe when none is open.
void egl_context_close();

// Presents the pbuffer: nothing to show, but the call orders the drawing as a
// window's buffer swap would.
void egl_context_swap();

}  // namespace vrell
