// The headless back end: everything in memory, nothing on a display.
#include <vrell/runtime/headless.h>

#include <string>

#include <vrell/runtime/backend_internal.h>
#include <vrell/runtime/egl_context_internal.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/screen.h>
#include <vrell/runtime/switch_internal.h>

namespace vrell {

namespace {
// What the back end reports instead of asking a system: clock and time of day change only when
// told to, so runs are repeatable.
struct HeadlessState {
    double clock = 0.0;
    int hours = 12, minutes = 34, seconds = 56;
    std::int32_t pointer_x = 0, pointer_y = 0;
    bool cursor_visible = true;
    std::int64_t presents = 0;
    std::int64_t escape_after = 0;  // VRELL_HEADLESS=N: Escape after N presents
};
HeadlessState headless;

bool start(std::string&) {
    // The reset comes first because it also clears escape_after, which is then read from the
    // switch.
    headless = HeadlessState{};
    headless.escape_after = headless_switch().escape_after;
    return true;
}
void shutdown() { egl_context_close(); }
bool open(std::int32_t width, std::int32_t height, std::int32_t flags, std::string& why) {
    // An OpenGL screen draws into an offscreen OpenGL context; a software
    // screen needs nothing beyond the runtime's frame buffer.
    egl_context_close();
    // A failed context returns here, before the present count and the input state are touched.
    if ((flags & SCREEN_OPENGL) != 0 && !egl_context_open(width, height, why)) return false;
    // Counting restarts with each opened screen, so the queued Escape is counted from there too.
    headless.presents = 0;
    InputState& in = runtime_core().input;
    // No window system reports focus or pointer entry here, so both are set by hand.
    in.active = true;
    in.inside = true;
    return true;
}
void close() { egl_context_close(); }
// No window, so no memory of its own to lend: the frame buffer is the core's.
Color* lend_frame(std::int32_t, std::int32_t) { return nullptr; }
// A presented frame, drawn in memory or with OpenGL, counts towards the
// Escape that VRELL_HEADLESS=N queues.
void count_present() {
    ++headless.presents;
    // Equality queues the key once per opened screen: with N = 3 the third present does it, the
    // fourth does not. 0 turns it off.
    if (headless.escape_after > 0 && headless.presents == headless.escape_after)
        input_push_key(std::string(1, KEY_ESCAPE));
}
void present(const Color*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { count_present(); }
void swap() {
    egl_context_swap();
    count_present();
}
// There are no events to collect; the headless_ functions below write input straight into the
// shared state.
void pump() {}
// Records the position twice: for headless_pointer to report, and in the shared input state as if
// the pointer had moved there.
void set_mouse(std::int32_t x, std::int32_t y, bool visible) {
    headless.pointer_x = x;
    headless.pointer_y = y;
    headless.cursor_visible = visible;
    InputState& in = runtime_core().input;
    in.x = x;
    in.y = y;
    in.inside = true;
}
double clock() { return headless.clock; }
// Returns at once and only moves the clock: 250 ms adds 0.25 seconds.
void sleep(std::int32_t ms) { headless.clock += ms / 1000.0; }
void local_time(int* h, int* m, int* s) {
    *h = headless.hours;
    *m = headless.minutes;
    *s = headless.seconds;
}
void desktop_size(std::int32_t* w, std::int32_t* h) {
    *w = 1024;
    *h = 768;
}
const char* driver() { return "headless"; }
void title(const char*) {}
void fullscreen(bool) {}
}  // namespace

// The entries are matched to Backend's members by position, so their order must follow its
// declaration.
const Backend HEADLESS_BACKEND = {"headless", start,      shutdown,  open,  close,      lend_frame,   present,
                                  swap,       pump,       set_mouse, clock, sleep, local_time, desktop_size, driver,
                                  title,      fullscreen};

void headless_set_clock(double seconds) { headless.clock = seconds; }

// Changes the input state only; headless_pointer keeps reporting the last position given to
// set_mouse.
void headless_set_mouse(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    InputState& in = runtime_core().input;
    in.x = x;
    in.y = y;
    in.buttons = buttons;
    in.inside = true;
}

void headless_set_active(bool active) {
    InputState& in = runtime_core().input;
    in.active = active;
    // Becoming active again does not bring the released keys back; they need a new
    // headless_key_down.
    if (!active) input_release_keys(in);
}

void headless_pointer(std::int32_t* x, std::int32_t* y, bool* cursor_visible) {
    if (x) *x = headless.pointer_x;
    if (y) *y = headless.pointer_y;
    if (cursor_visible) *cursor_visible = headless.cursor_visible;
}

// Queues a press without marking the key as held.
void headless_push_key(std::string_view key) { input_push_key(key); }

void headless_key_down(std::string_view key) {
    const int slot = held_key_slot(key);
    if (slot < 0) return;
    InputState& in = runtime_core().input;
    // Set to 1, not incremented, so one headless_key_up releases the key however often it went
    // down. It counts as held even when the full queue drops the press.
    in.held.count[slot] = 1;
    key_queue_push(in.keys, key);
}

void headless_key_up(std::string_view key) {
    const int slot = held_key_slot(key);
    if (slot >= 0) runtime_core().input.held.count[slot] = 0;
}

void headless_set_modifiers(std::uint32_t modifiers) {
    // Bits other than these four are discarded.
    runtime_core().input.modifiers = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT | KEY_MOD_SUPER);
}

void headless_push_text(std::string_view utf8) { text_queue_push(runtime_core().input.text, utf8); }

void headless_set_time_of_day(int hours, int minutes, int seconds) {
    headless.hours = hours;
    headless.minutes = minutes;
    headless.seconds = seconds;
}

std::int64_t headless_present_count() { return headless.presents; }

}  // namespace vrell
