// Internal: switches of the browser back end for tests. Not part of the
// public interface.
#pragma once

namespace vrell {

// From the next reading on, the clock reads a virtual time that starts at
// seconds and that only sleeps move, and the time of day is the given one, as
// on the headless back end: the same input then draws the same frames there
// and in a page.
void web_use_virtual_clock(double seconds, int hours, int minutes, int secs);

}  // namespace vrell
