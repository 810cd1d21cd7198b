// PLACEHOLDER: replaced by the real SDL2 back end.
#include <string>

#include "runtime/backend.h"

namespace {
// Fails on every call and leaves the reason in why for the caller to report.
bool start(std::string& why) {
    why = "the SDL back end is not built yet";
    return false;
}
void nothing() {}
bool open(std::int32_t, std::int32_t, std::int32_t, std::string&) { return false; }
void present(const Color*, std::int32_t, std::int32_t) {}
void set_mouse(std::int32_t, std::int32_t, bool) {}
double clock() { return 0.0; }
void sleep(std::int32_t) {}
void local_time(int*, int*, int*) {}
void desktop_size(std::int32_t* w, std::int32_t* h) { *w = *h = 0; }
const char* driver() { return "none"; }
}  // namespace

// The entries are matched by position, so their order must follow the members of Backend. The
// empty function nothing fills four slots, leaving no function pointer here null.
const Backend SDL_BACKEND = {"sdl",     start, nothing,    open,      nothing,    present,      nothing,
                             nothing,   set_mouse, clock, sleep, local_time, desktop_size, driver};
