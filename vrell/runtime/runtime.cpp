/*
 * Chooses a back end, starts it and takes it down again, with the state kept in the shared
 * RuntimeCore. A headless selection must come before runtime_start, since a start on a running
 * runtime returns early and runtime_stop forgets the selection.
 */
#include <vrell/runtime/runtime.h>

#include <cstdlib>
#include <utility>

#include <vrell/runtime/backend_internal.h>
#include <vrell/runtime/error_internal.h>
#include <vrell/runtime/screen.h>
#include <vrell/runtime/switch_internal.h>

namespace vrell {

namespace {
bool headless_requested = false;
}

void headless_select() { headless_requested = true; }

bool runtime_start(int /*argc*/, char** /*argv*/) {
    RuntimeCore& core = runtime_core();
    if (core.started) return true;
    const bool headless = headless_requested || headless_switch().headless;
    core.backend = headless ? &HEADLESS_BACKEND : &WINDOW_BACKEND;
    core.error.clear();
    if (!core.backend->start(core.error)) {
        core.backend = nullptr;
        return false;
    }
    core.started = true;
    input_clear();
    return true;
}

const char* runtime_error() { return runtime_core().error.c_str(); }

void runtime_set_error(std::string why) { runtime_core().error = std::move(why); }

void runtime_stop() {
    RuntimeCore& core = runtime_core();
    if (!core.started) return;
    // The screen closes first because screen_close still calls the back end, which must be running
    // and set until then.
    screen_close();
    core.backend->shutdown();
    core.started = false;
    core.backend = nullptr;
    headless_requested = false;
}

void runtime_exit(int status) {
    runtime_stop();
    std::exit(status);
}

}  // namespace vrell
