/*
 * Serves the program's mouse and keyboard calls from the input state in the shared runtime core.
 * Reads pump the back end first while a screen is open, so pending events count. Presses, typed
 * text and wheel movement are consumed by reading; held keys, modifiers, position and buttons
 * stay.
 */
#include <vrell/runtime/input.h>

#include <algorithm>

#include <vrell/runtime/backend_internal.h>

namespace vrell {

void mouse_read(std::int32_t* x, std::int32_t* y, std::int32_t* wheel, std::int32_t* buttons) {
    RuntimeCore& core = runtime_core();
    std::int32_t rx = -1, ry = -1, rw = -1, rb = -1;
    if (core.open) {
        core.backend->pump();
        InputState& in = core.input;
        const bool within = in.x >= 0 && in.y >= 0 && in.x < core.width && in.y < core.height;
        if (in.active && in.inside && within) {
            rx = in.x;
            ry = in.y;
            rw = in.wheel;
            rb = in.buttons;
        }
        // Cleared even when the read gave -1, so wheel movement from outside the window never
        // shows up in a later read.
        in.wheel = 0;
    }
    if (x) *x = rx;
    if (y) *y = ry;
    if (wheel) *wheel = rw;
    if (buttons) *buttons = rb;
}

void mouse_set(std::int32_t x, std::int32_t y, std::int32_t cursor_visible) {
    RuntimeCore& core = runtime_core();
    if (!core.open) return;
    x = std::clamp(x, 0, core.width - 1);
    y = std::clamp(y, 0, core.height - 1);
    core.backend->set_mouse(x, y, cursor_visible != 0);
}

namespace {
// The input state with every pending window event applied, or nullptr before
// the runtime starts.
InputState* pumped_input() {
    RuntimeCore& core = runtime_core();
    if (!core.started) return nullptr;
    if (core.open) core.backend->pump();
    return &core.input;
}
}  // namespace

std::string key_read() {
    InputState* in = pumped_input();
    if (in == nullptr) return {};
    KeyQueue& q = in->keys;
    if (q.count == 0) return {};
    const int slot = q.head;
    // The queue is a ring: after slot CAPACITY - 1 the head returns to 0.
    q.head = (q.head + 1) % KeyQueue::CAPACITY;
    --q.count;
    // The stored length keeps a zero second byte, as in KEY_EXTENDED, 0.
    return std::string(q.keys[slot].data(), q.lengths[slot]);
}

bool key_held(std::string_view key) {
    const InputState* in = pumped_input();
    const int slot = held_key_slot(key);
    // A negative slot must be ruled out before indexing. Keys sharing a string share a count: with
    // both Enters down, releasing one leaves 1, still held.
    return in != nullptr && slot >= 0 && in->held.count[slot] > 0;
}

std::uint32_t key_modifiers() {
    const InputState* in = pumped_input();
    return in != nullptr ? in->modifiers : 0;
}

std::string text_read() {
    InputState* in = pumped_input();
    if (in == nullptr) return {};
    std::string text(in->text.bytes.data(), static_cast<std::size_t>(in->text.length));
    in->text = TextQueue{};
    return text;
}

}  // namespace vrell
