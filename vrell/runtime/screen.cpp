/*
 * Keeps the open screen's state in the shared RuntimeCore: size, flags, lock depth, changed rows
 * and the frame pointer. That pointer names either owned_frame or memory lent by the back end, and
 * is null on an OpenGL screen. Unlocks merge the rows they name, and the outermost one hands the
 * frame to the back end. As frame_take_back can move the frame, code here reads core.frame afresh
 * on each call.
 */
#include <vrell/runtime/screen.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <vrell/runtime/backend_internal.h>
#include <vrell/runtime/image.h>

namespace vrell {

namespace {
// Frame buffers larger than this are refused: the pitch and every pixel
// offset must fit a 32-bit signed value, as in images.
constexpr std::int64_t MAX_SCREEN_PIXELS = IMAGE_MAX_BLOCK_BYTES / 4;

// The words of a width x height frame buffer.
std::size_t frame_words(std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}
}  // namespace

bool screen_open(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t /*pages*/,
                 std::int32_t flags, std::int32_t /*refresh*/) {
    RuntimeCore& core = runtime_core();
    // The old screen goes before the new mode is checked, so a refused mode leaves no screen open.
    screen_close();
    core.error.clear();
    if (!core.started) {
        core.error = "the runtime has not been started";
        return false;
    }
    if (width <= 0 || height <= 0) {
        core.error = "the screen size must be positive";
        return false;
    }
    if (depth != 32) {
        core.error = "only 32 bits per pixel are supported";
        return false;
    }
    // Widened to 64 bits before multiplying: 65536 x 65536 would overflow 32 bits.
    if (static_cast<std::int64_t>(width) * height > MAX_SCREEN_PIXELS) {
        core.error = "the screen size is too large";
        return false;
    }
    const bool opengl = (flags & SCREEN_OPENGL) != 0;
    const std::size_t pixels = frame_words(width, height);
    if (!opengl) {
        // Kept even when the back end lends the frame memory: the frame moves
        // here should that memory go away, and the move must not fail.
        core.owned_frame.reset(new (std::nothrow) Color[pixels]());
        if (!core.owned_frame) {
            core.error = "out of memory for the frame buffer";
            return false;
        }
        core.frame = core.owned_frame.get();
    }
    input_clear();
    // core.open is still false here, so after a failure only the frame has to be undone.
    if (!core.backend->open(width, height, flags, core.error)) {
        core.frame = nullptr;
        core.owned_frame.reset();
        return false;
    }
    if (!opengl) {
        // Asked for only once the window exists; a null answer keeps the owned frame set above.
        if (Color* lent = core.backend->lend_frame(width, height)) {
            std::memset(lent, 0, pixels * sizeof(Color));  // a new frame is black, as an owned one
            core.frame = lent;
        }
    }
    core.open = true;
    core.width = width;
    core.height = height;
    core.flags = flags;
    core.lock_depth = 0;
    // First above last (0, -1) means that no rows have been named yet.
    core.changed_first = 0;
    core.changed_last = -1;
    return true;
}

void screen_close() {
    RuntimeCore& core = runtime_core();
    if (!core.open) return;
    // Dropped before the back end closes, as it may point into memory that goes away with the
    // window.
    core.frame = nullptr;
    core.backend->close();
    core.open = false;
    core.owned_frame.reset();
    core.width = core.height = core.flags = 0;
    core.lock_depth = 0;
}

ScreenInfo screen_info() {
    RuntimeCore& core = runtime_core();
    ScreenInfo info{};
    if (core.open) {
        info.width = core.width;
        info.height = core.height;
        info.bits_per_pixel = 32;
        info.bytes_per_pixel = 4;
        info.pitch = core.width * 4;
        info.refresh_rate = 60;
        info.driver = core.backend->driver();
        return info;
    }
    if (core.started) core.backend->desktop_size(&info.width, &info.height);
    info.driver = "none";
    return info;
}

void screen_title(std::string_view utf8) {
    RuntimeCore& core = runtime_core();
    // Without a NUL, find gives npos and substr keeps the whole text. The title is stored even
    // with no screen, for the next open.
    core.title.assign(utf8.substr(0, utf8.find('\0')));
    if (core.open) core.backend->title(core.title.c_str());
}

void screen_fullscreen(bool on) {
    RuntimeCore& core = runtime_core();
    if (core.open) core.backend->fullscreen(on);
}

Color* screen_pixels() { return runtime_core().frame; }

bool screen_alpha_aware() {
    const RuntimeCore& core = runtime_core();
    return core.open && (core.flags & SCREEN_ALPHA) != 0;
}

bool screen_opengl() {
    const RuntimeCore& core = runtime_core();
    return core.open && (core.flags & SCREEN_OPENGL) != 0;
}

void screen_lock() {
    RuntimeCore& core = runtime_core();
    if (core.open) ++core.lock_depth;
}

void screen_unlock(std::int32_t first_row, std::int32_t last_row) {
    RuntimeCore& core = runtime_core();
    if (!core.open || core.lock_depth == 0) return;
    // Rows named by every unlock of the frame count; an unusable range names
    // the whole screen.
    if (first_row < 0 || last_row < first_row || first_row >= core.height) {
        first_row = 0;
        last_row = core.height - 1;
    }
    last_row = std::min(last_row, core.height - 1);
    // The result is one span covering both ranges: unlocks naming rows 10 to 20 and 50 to 60
    // present rows 10 to 60, those between included.
    if (core.changed_first > core.changed_last) {
        core.changed_first = first_row;
        core.changed_last = last_row;
    } else {
        core.changed_first = std::min(core.changed_first, first_row);
        core.changed_last = std::max(core.changed_last, last_row);
    }
    // An inner unlock stops here, having only added its rows.
    if (--core.lock_depth > 0) return;
    const std::int32_t first = core.changed_first;
    const std::int32_t last = core.changed_last;
    core.changed_first = 0;
    core.changed_last = -1;
    if (core.frame) core.backend->present(core.frame, core.width, core.height, first, last);
}

void frame_take_back() {
    RuntimeCore& core = runtime_core();
    Color* owned = core.owned_frame.get();
    // Nothing to move without a frame or when it is already the owned one, so repeated calls do no
    // harm.
    if (core.frame == nullptr || core.frame == owned) return;
    std::memcpy(owned, core.frame, frame_words(core.width, core.height) * sizeof(Color));
    core.frame = owned;
}

bool screen_locked() { return runtime_core().lock_depth > 0; }

void screen_flip() {
    RuntimeCore& core = runtime_core();
    if (!core.open) return;
    // Lock depth and changed rows stay as they are, so a flip inside a lock is followed by another
    // present at the outermost unlock.
    if (core.frame)
        core.backend->present(core.frame, core.width, core.height, 0, core.height - 1);
    else
        core.backend->swap();
}

}  // namespace vrell
