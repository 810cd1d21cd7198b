// The browser back end: the frame buffer shown on the page's
// <canvas id="canvas">, input from the page's events, the clock from the
// page's performance counter. Built only for the web, on emscripten's HTML5
// API; there is no OpenGL here.
//
// The page's thread shows nothing and takes in no event while a program's
// code runs: a frame reaches the screen, and events reach the input state,
// when the program returns to the page (a main-loop frame ends) or, in a
// build with ASYNCIFY, when it sleeps. Without ASYNCIFY a sleep cannot give
// the page its thread back, so it returns at once; a program on a main loop
// gets its pacing from the loop's timer instead.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <vrell/runtime/backend_internal.h>
#include <vrell/runtime/egl_context_internal.h>
#include <vrell/runtime/web_backend_internal.h>
#include <vrell/runtime/web_events_internal.h>
#include <vrell/runtime/screen.h>

namespace vrell {

namespace {

constexpr const char* CANVAS = "#canvas";

struct WebState {
    bool virtual_clock = false;
    double virtual_now = 0.0;
    int hours = 0, minutes = 0, seconds = 0;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> rgba;  // the frame as the canvas takes it
};
WebState web;

// clang-format off
EM_JS(void, canvas_show, (const void* rgba, int width, int height), {
    const canvas = document.querySelector("#canvas");
    if (!canvas) return;
    if (!canvas.vrellContext) canvas.vrellContext = canvas.getContext("2d");
    const bytes = width * height * 4;
    // A shared heap (a build with threads) cannot back an ImageData: copy.
    const shared = typeof SharedArrayBuffer !== "undefined" && HEAPU8.buffer instanceof SharedArrayBuffer;
    const data = shared ? HEAPU8.slice(rgba, rgba + bytes) : HEAPU8.subarray(rgba, rgba + bytes);
    const image = new ImageData(new Uint8ClampedArray(data.buffer, data.byteOffset, bytes), width, height);
    canvas.vrellContext.putImageData(image, 0, 0);
});

EM_JS(void, canvas_place, (double* out), {
    const canvas = document.querySelector("#canvas");
    if (!canvas) return;
    const r = canvas.getBoundingClientRect();
    HEAPF64[(out >> 3) + 0] = r.left + canvas.clientLeft;
    HEAPF64[(out >> 3) + 1] = r.top + canvas.clientTop;
    HEAPF64[(out >> 3) + 2] = canvas.clientWidth;
    HEAPF64[(out >> 3) + 3] = canvas.clientHeight;
});

EM_JS(void, canvas_cursor, (int visible), {
    const canvas = document.querySelector("#canvas");
    if (canvas) canvas.style.cursor = visible ? "" : "none";
});

EM_JS(void, canvas_keep_menu, (int keep), {
    const canvas = document.querySelector("#canvas");
    if (canvas) canvas.oncontextmenu = keep ? null : (e) => e.preventDefault();
});
// clang-format on

CanvasPlace place_now() {
    double r[4] = {0.0, 0.0, 0.0, 0.0};
    canvas_place(r);
    return CanvasPlace{r[0], r[1], r[2], r[3], web.width, web.height};
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
    web_apply_mouse(type, *e, place_now(), runtime_core().input);
    // A press on the canvas is the program's: no text selection, no drag.
    return type == EMSCRIPTEN_EVENT_MOUSEDOWN;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void*) {
    web_apply_wheel(*e, runtime_core().input);
    return EM_TRUE;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*) {
    if (type == EMSCRIPTEN_EVENT_KEYUP) {
        web_apply_key_up(*e, runtime_core().input);
        return EM_FALSE;
    }
    return web_apply_key(*e, runtime_core().input) ? EM_FALSE : EM_TRUE;
}

EM_BOOL on_focus(int type, const EmscriptenFocusEvent*, void*) {
    web_apply_focus(type == EMSCRIPTEN_EVENT_FOCUS, runtime_core().input);
    return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    web_apply_focus(!e->hidden, runtime_core().input);
    return EM_FALSE;
}

void listen(bool on) {
    // Moves and releases are followed over the whole page, so that a drag
    // that leaves the canvas reads as outside.
    emscripten_set_mousedown_callback(CANVAS, nullptr, EM_TRUE, on ? on_mouse : nullptr);
    emscripten_set_mouseenter_callback(CANVAS, nullptr, EM_TRUE, on ? on_mouse : nullptr);
    emscripten_set_mouseleave_callback(CANVAS, nullptr, EM_TRUE, on ? on_mouse : nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, on ? on_mouse : nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, on ? on_mouse : nullptr);
    emscripten_set_wheel_callback(CANVAS, nullptr, EM_TRUE, on ? on_wheel : nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on ? on_key : nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on ? on_key : nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on ? on_focus : nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on ? on_focus : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, on ? on_visibility : nullptr);
    canvas_keep_menu(on ? 0 : 1);
}

bool start(std::string&) { return true; }
void shutdown() {}

bool open(std::int32_t width, std::int32_t height, std::int32_t flags, std::string& why) {
    if ((flags & SCREEN_OPENGL) != 0) {
        why = "there is no OpenGL in a browser build";
        return false;
    }
    if (emscripten_set_canvas_element_size(CANVAS, width, height) != EMSCRIPTEN_RESULT_SUCCESS) {
        why = "the page has no <canvas id=\"canvas\">";
        return false;
    }
    web.width = width;
    web.height = height;
    web.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    InputState& in = runtime_core().input;
    // A page is taken to have the focus until it says otherwise, as a new
    // window is; the pointer is inside once it moves over the canvas.
    in.active = true;
    in.inside = false;
    listen(true);
    return true;
}

void close() {
    listen(false);
    canvas_cursor(1);
}

Color* lend_frame(std::int32_t, std::int32_t) { return nullptr; }

// The canvas takes bytes red, green, blue, alpha; a frame word is 0xAARRGGBB
// in memory order blue, green, red, alpha. Shown opaque, as in a window.
// Only the rows that changed are converted; the canvas takes the whole frame.
void present(const Color* pixels, std::int32_t width, std::int32_t height, std::int32_t first_row,
             std::int32_t last_row) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width != web.width || height != web.height || web.rgba.size() != count) return;
    std::uint32_t* out = web.rgba.data();
    const std::size_t begin = static_cast<std::size_t>(first_row) * static_cast<std::size_t>(width);
    const std::size_t end = (static_cast<std::size_t>(last_row) + 1) * static_cast<std::size_t>(width);
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t c = pixels[i];
        out[i] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
    canvas_show(out, width, height);
}

void swap() {}
void pump() {}

// A page cannot move the pointer: the position is taken as given until the
// pointer itself moves.
void set_mouse(std::int32_t x, std::int32_t y, bool visible) {
    InputState& in = runtime_core().input;
    in.x = x;
    in.y = y;
    canvas_cursor(visible ? 1 : 0);
}

double clock() { return web.virtual_clock ? web.virtual_now : emscripten_get_now() / 1000.0; }

void sleep(std::int32_t ms) {
    if (web.virtual_clock) web.virtual_now += ms / 1000.0;
    else if (emscripten_has_asyncify()) emscripten_sleep(static_cast<unsigned>(ms));
}

void local_time(int* h, int* m, int* s) {
    if (web.virtual_clock) {
        *h = web.hours;
        *m = web.minutes;
        *s = web.seconds;
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    *h = parts.tm_hour;
    *m = parts.tm_min;
    *s = parts.tm_sec;
}

void desktop_size(std::int32_t* w, std::int32_t* h) {
    int sw = 0, sh = 0;
    emscripten_get_screen_size(&sw, &sh);
    *w = sw;
    *h = sh;
}

const char* driver() { return "canvas"; }

}  // namespace

// The page's title stands for the window's; the page decides about fullscreen.
void title(const char* utf8) { emscripten_set_window_title(utf8); }
void fullscreen(bool) {}

const Backend WEB_BACKEND = {"web", start,     shutdown, open,  close, lend_frame,  present,     swap,
                             pump,  set_mouse, clock,    sleep, local_time, desktop_size, driver, title, fullscreen};

void web_use_virtual_clock(double seconds, int hours, int minutes, int secs) {
    web.virtual_clock = true;
    web.virtual_now = seconds;
    web.hours = hours;
    web.minutes = minutes;
    web.seconds = secs;
}

// The headless back end's OpenGL screens have no EGL to stand on here.
bool egl_context_open(std::int32_t, std::int32_t, std::string& why) {
    why = "there is no OpenGL in a browser build";
    return false;
}
void egl_context_close() {}
void egl_context_swap() {}

}  // namespace vrell
