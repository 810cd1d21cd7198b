/*
 * Holds the one state record the runtime's modules share and the operations that feed its input
 * part. Key presses enter a ring buffer, while typed text is checked character by character and
 * appended to a flat byte buffer. Which keys are down is kept apart from both, in counters indexed
 * by slot, so draining a queue does not change what counts as held.
 */
#include <vrell/runtime/core_internal.h>

#include <algorithm>

#include <vrell/runtime/input.h>

namespace vrell {

RuntimeCore& runtime_core() {
    static RuntimeCore core;
    return core;
}

bool key_queue_push(KeyQueue& q, std::string_view key) {
    if (key.empty() || key.size() > 2 || q.count == KeyQueue::CAPACITY) return false;
    // The free slot wraps round: with head 60 and count 10 it is 70 % 64 = 6.
    const int slot = (q.head + q.count) % KeyQueue::CAPACITY;
    q.keys[slot] = {key[0], key.size() > 1 ? key[1] : '\0'};
    q.lengths[slot] = static_cast<std::uint8_t>(key.size());
    ++q.count;
    return true;
}

int utf8_char_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    int length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;  // below it the form is overlong
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < static_cast<std::size_t>(length)) return 0;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // E2 82 AC gives 0x20AC and passes; C0 80 gives 0, below 0x80, and is refused as overlong.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool text_queue_push(TextQueue& q, std::string_view text) {
    bool kept_all = true;
    while (!text.empty()) {
        const int length = utf8_char_length(text);
        if (length == 0) {
            // Dropping one byte at a time finds the next good character again after a malformed
            // one.
            text.remove_prefix(1);
            kept_all = false;
            continue;
        }
        if (q.dropping || q.length + length > TextQueue::CAPACITY) {
            // The flag outlives this call, so a shorter character arriving later cannot slip in
            // behind the lost one.
            q.dropping = true;
            return false;
        }
        std::copy_n(text.data(), length, q.bytes.data() + q.length);
        q.length += length;
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return kept_all;
}

int held_key_slot(std::string_view key) {
    if (key.size() == 1) return static_cast<unsigned char>(key[0]);
    if (key.size() == 2 && key[0] == KEY_EXTENDED) return 256 + static_cast<unsigned char>(key[1]);
    return -1;
}

void input_release_keys(InputState& in) {
    in.held = HeldKeys{};
    in.modifiers = 0;
}

void input_push_key(std::string_view key) { key_queue_push(runtime_core().input.keys, key); }

void input_clear() {
    InputState& in = runtime_core().input;
    const bool active = in.active;
    in = InputState{};
    in.active = active;
}

}  // namespace vrell
