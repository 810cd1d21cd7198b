// Internal: a thread of the runtime's own that shows released frames in an X
// window, so that a frame reaches the window whatever the program's thread
// does next: draw again, block in code of its own, or compute for a minute.
// It never touches SDL: it has its own X connection, and SDL's video calls
// stay on the thread that created the window.
#pragma once

#include <cstdint>
#include <string>

#include <vrell/runtime/color.h>

namespace vrell {

struct X11Presenter;

// Starts presenting width x height frames into the X window `window` of the
// display named display_name, scaled to fit the window (frame_fit) or 1:1 at
// its top-left corner; nullptr, with the reason in why, when that display
// cannot be used this way (no shared memory, a visual other than 24-bit).
X11Presenter* x11_presenter_start(const char* display_name, unsigned long window, std::int32_t width,
                                  std::int32_t height, bool fit, std::string& why);

// Switches between scaling the frame to fit and showing it 1:1.
void x11_presenter_fit(X11Presenter* presenter, bool fit);

// Stops the thread and frees what it holds. Safe with nullptr.
void x11_presenter_stop(X11Presenter* presenter);

// Forgets a presenter in a forked child, where its thread does not exist:
// nothing of it is touched, its memory stays as the parent left it.
void x11_presenter_abandon(X11Presenter* presenter);

// A frame was released: rows first_row to last_row of frame (pitch width
// words) changed since the last release. The caller has finished drawing and
// does not write the frame during the call; the rows are copied now and the
// window shows them within a few milliseconds.
void x11_presenter_release(X11Presenter* presenter, const Color* frame, std::int32_t first_row,
                           std::int32_t last_row);

}  // namespace vrell
