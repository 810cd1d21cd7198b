/*
 * Builds the shared record on first use and feeds its key ring, which refuses a new key when full
 * instead of overwriting one still waiting.
 */
#include <vrell/runtime/core_internal.h>

namespace vrell {

RuntimeCore& runtime_core() {
    static RuntimeCore core;
    return core;
}

bool key_queue_push(KeyQueue& q, std::string_view key) {
    if (key.empty() || key.size() > 2 || q.count == KeyQueue::CAPACITY) return false;
    // Wraps past the end: head 60 with count 10 gives 70 % 64 = 6.
    const int slot = (q.head + q.count) % KeyQueue::CAPACITY;
    q.keys[slot] = {key[0], key.size() > 1 ? key[1] : '\0'};
    q.lengths[slot] = static_cast<std::uint8_t>(key.size());
    ++q.count;
    return true;
}

void input_push_key(std::string_view key) { key_queue_push(runtime_core().input.keys, key); }

void input_clear() {
    InputState& in = runtime_core().input;
    const bool active = in.active;
    in = InputState{};
    in.active = active;
}

}  // namespace vrell
