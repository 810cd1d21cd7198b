// The SDL2 back end: one window and its events turned into the shared input
// state. Every SDL call happens on the thread that calls the runtime.
//
// A software window on X11 is shown by a presenting thread of the runtime's
// own (x11_presenter_internal.h): a released frame reaches the window within
// milliseconds whatever the program does next, and the window update, the X
// server's copy included, overlaps the program's next frame or sleep. SDL's
// video calls hang or crash from a second thread on X11, so that thread
// shares nothing with SDL but the window's id: it has its own X connection.
//
// Where there is no X11 (Wayland, other drivers) or the display cannot take
// shared-memory images, a release is shown at once through SDL's window
// surface, on the program's thread. When the surface has the frame buffer's
// layout, the frame buffer is the surface's own memory, so that present copies
// nothing. SDL frees that memory when it next hands out the surface after the
// window's size changed; every such change arrives as an event through pump,
// which moves the frame out first.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sys/prctl.h>
#endif

#include <vrell/runtime/backend_internal.h>
#include <vrell/runtime/frame_fit_internal.h>
#include <vrell/runtime/sdl_events_internal.h>
#include <vrell/runtime/input.h>
#include <vrell/runtime/screen.h>
#include <vrell/runtime/x11_presenter_internal.h>

namespace vrell {

namespace {

struct SdlState {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::chrono::steady_clock::time_point clock_start{};
    WindowFocus focus;
    // The thread that shows a software window's frames; nullptr where the
    // frames are shown through SDL.
    X11Presenter* presenter = nullptr;
    // The window surface the frame buffer lives in (of the frame buffer's
    // size); nullptr when the frame buffer is the core's own.
    SDL_Surface* lent = nullptr;
    // Opened with SCREEN_RESIZABLE.
    bool resizable = false;
    // The frame is scaled to fit the window (a resizable or fullscreen one)
    // rather than shown 1:1 at its top-left corner.
    bool fit = false;
    // In a forked child: the window and the X connection are the parent's,
    // and a request or a read of the child's would be mixed into its stream.
    bool parents = false;
};
SdlState sdl;

void stop_presenter() {
    x11_presenter_stop(sdl.presenter);
    sdl.presenter = nullptr;
}

// A forked child has no presenting thread: it must not wait for it, at exit
// least of all. Nor does it show frames in the parent's window.
void forget_presenter_in_child() {
    x11_presenter_abandon(sdl.presenter);
    sdl.presenter = nullptr;
    sdl.parents = sdl.window != nullptr;
}

// The presenting thread for a software window on X11, when the display
// allows one. Its id and display come from SDL; nothing else is shared.
X11Presenter* start_presenter(std::int32_t width, std::int32_t height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    static const bool hooked = [] {
        // At process end (main returning, exit) the thread is stopped before
        // the runtime's state goes away.
        std::atexit(stop_presenter);
#if defined(__linux__)
        pthread_atfork(nullptr, nullptr, forget_presenter_in_child);
#endif
        return true;
    }();
    (void)hooked;
    std::string why;
    return x11_presenter_start(XDisplayString(info.info.x11.display), info.info.x11.window, width, height, sdl.fit,
                               why);
}

bool named(const char* value) { return value != nullptr && value[0] != '\0'; }

bool start(std::string& why) {
    // SDL would turn SIGINT/SIGTERM into a quit event, which this runtime
    // reports as an ignorable close request: the program could not be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The accelerated window surface costs 3-4 ms per present under a software
    // GL; the plain one a fraction of a millisecond.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A close request reaches the program as a key press, once: no extra quit
    // event behind the window's own close event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // With no display named at all there is nothing to open, and probing for
    // one makes the window-system libraries print their own complaints.
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (!named(requested) && !named(std::getenv("DISPLAY")) && !named(std::getenv("WAYLAND_DISPLAY"))) {
        why = "no display: DISPLAY is not set";
        return false;
    }
    // Only an X display named: SDL's fall-backs would end on a window nobody
    // sees, or make the Wayland library complain on stderr.
    const bool x11_only = !named(requested) && !named(std::getenv("WAYLAND_DISPLAY"));
    if (x11_only)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (x11_only)
            why = std::string("no display available: cannot open display '") + std::getenv("DISPLAY") + "' (" +
                  SDL_GetError() + ")";
        else
            why = std::string("cannot start SDL video: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    // Without a display SDL quietly picks a driver that draws nowhere; only an
    // explicit SDL_VIDEODRIVER choice of such a driver is honoured.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                           std::strcmp(driver, "dummy") == 0;
    const bool asked_for = named(requested) && driver != nullptr && SDL_strcasecmp(requested, driver) == 0;
    if (invisible && !asked_for) {
        why = std::string("no display available (SDL video driver '") + (driver ? driver : "none") + "')";
        SDL_Quit();
        return false;
    }
    sdl = SdlState{};
    sdl.clock_start = std::chrono::steady_clock::now();
    return true;
}

void close() {
    stop_presenter();
    sdl.lent = nullptr;
    if (sdl.parents) {
        sdl.window = nullptr;
        sdl.gl = nullptr;
        return;
    }
    if (sdl.gl != nullptr) SDL_GL_DeleteContext(sdl.gl);
    if (sdl.window != nullptr) SDL_DestroyWindow(sdl.window);
    sdl.gl = nullptr;
    sdl.window = nullptr;
}

void shutdown() {
    const bool parents = sdl.parents;
    close();
    if (!parents) SDL_Quit();
    sdl.parents = false;
}

void title(const char* utf8) {
    if (sdl.window == nullptr || sdl.parents) return;
    SDL_SetWindowTitle(sdl.window, utf8);
    // SDL converts the title through the C library's locale, which refuses
    // characters such as an em dash in the "C" locale of most programs, and
    // then leaves the property window managers show unset. It is UTF-8
    // already, so it is set as it is.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8), static_cast<int>(std::strlen(utf8)));
    XFlush(display);
}

// Where the frame appears in the window as it is now.
FrameFit window_fit() {
    const RuntimeCore& core = runtime_core();
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    if (!sdl.fit) return FrameFit{0, 0, core.width, core.height};
    return frame_fit(core.width, core.height, w, h);
}

// An OpenGL screen's viewport: the drawable's client area, or the picture's
// place in it when the window fits the frame (GL counts rows from the bottom).
void fit_viewport() {
    using ViewportProc = void (*)(int, int, int, int);
    auto viewport = reinterpret_cast<ViewportProc>(SDL_GL_GetProcAddress("glViewport"));
    if (viewport == nullptr) return;
    int drawable_w = 0, drawable_h = 0;
    SDL_GL_GetDrawableSize(sdl.window, &drawable_w, &drawable_h);
    if (!sdl.fit) {
        viewport(0, 0, drawable_w, drawable_h);
        return;
    }
    const RuntimeCore& core = runtime_core();
    const FrameFit fit = frame_fit(core.width, core.height, drawable_w, drawable_h);
    viewport(fit.x, drawable_h - fit.y - fit.height, fit.width, fit.height);
}

bool open(std::int32_t width, std::int32_t height, std::int32_t flags, std::string& why) {
    close();
    const bool opengl = (flags & SCREEN_OPENGL) != 0;
    sdl.resizable = (flags & SCREEN_RESIZABLE) != 0;
    sdl.fit = (flags & (SCREEN_RESIZABLE | SCREEN_FULLSCREEN)) != 0;
    Uint32 window_flags = SDL_WINDOW_SHOWN;
    if (sdl.resizable) window_flags |= SDL_WINDOW_RESIZABLE;
    if ((flags & SCREEN_FULLSCREEN) != 0) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (opengl) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        window_flags |= SDL_WINDOW_OPENGL;
    }
    sdl.window = SDL_CreateWindow(runtime_core().title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, window_flags);
    if (sdl.window == nullptr) {
        why = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }
    title(runtime_core().title.c_str());
    if (opengl) {
        sdl.gl = SDL_GL_CreateContext(sdl.window);
        if (sdl.gl == nullptr || SDL_GL_MakeCurrent(sdl.window, sdl.gl) != 0) {
            why = std::string("cannot create the OpenGL context: ") + SDL_GetError();
            close();
            return false;
        }
        // The viewport covers the client area. A context starts that way, but
        // the drawable can differ from the window size asked for (a high-DPI
        // display, fullscreen), so it is set from the drawable. The runtime
        // does not link OpenGL: the one call it makes comes through SDL.
        fit_viewport();
        // Where the driver cannot wait for the refresh, the flip stays as
        // without the flag.
        if ((flags & SCREEN_VSYNC) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        sdl.presenter = start_presenter(width, height);
        if (sdl.presenter == nullptr && SDL_GetWindowSurface(sdl.window) == nullptr) {
            why = std::string("cannot get the window surface: ") + SDL_GetError();
            close();
            return false;
        }
    }
    // A newly shown window normally has the focus; without a window manager no
    // focus event ever arrives, so assume it until told otherwise.
    sdl.focus = WindowFocus{};
    // The pointer counts as outside until the window system says it entered
    // (it does so as well for a window mapped under the pointer).
    InputState& in = runtime_core().input;
    in.active = true;
    in.inside = false;
    return true;
}

bool frame_layout(const SDL_Surface* surface, std::int32_t width, std::int32_t height) {
    const Uint32 format = surface->format->format;
    return (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && surface->w == width &&
           surface->h == height && static_cast<std::int64_t>(surface->pitch) == std::int64_t{width} * 4 &&
           !SDL_MUSTLOCK(surface) && surface->pixels != nullptr;
}

Color* lend_frame(std::int32_t width, std::int32_t height) {
    if (sdl.window == nullptr || sdl.gl != nullptr || sdl.presenter != nullptr) return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (surface == nullptr || !frame_layout(surface, width, height)) return nullptr;
    sdl.lent = surface;
    return static_cast<Color*>(surface->pixels);
}

// Moves the frame buffer out of the window surface for good.
void stop_lending() {
    if (sdl.lent == nullptr) return;
    frame_take_back();
    sdl.lent = nullptr;
}

// Shows the core's frame buffer in the window.
void show() {
    const RuntimeCore& core = runtime_core();
    const std::int32_t width = core.width;
    const std::int32_t height = core.height;
    if (sdl.lent != nullptr) {
        // A second guard besides pump's: the lent surface has the frame's
        // size, so a window of another size is about to replace it.
        int window_width = 0, window_height = 0;
        SDL_GetWindowSize(sdl.window, &window_width, &window_height);
        if (window_width != width || window_height != height) stop_lending();
    }
    const Color* pixels = core.frame;
    // SDL hands out a new surface after it invalidated the old one (a size
    // change); asking every time costs nothing when it is still valid.
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (surface == nullptr) return;
    if (surface == sdl.lent && surface->pixels == pixels) {
        SDL_UpdateWindowSurface(sdl.window);
        return;
    }
    const int w = std::min(width, surface->w);
    const int h = std::min(height, surface->h);
    if (w <= 0 || h <= 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const Uint32 format = surface->format->format;
    const std::size_t src_pitch = static_cast<std::size_t>(width) * sizeof(Color);
    const bool words = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (sdl.fit && words && surface->pitch % 4 == 0) {
        frame_scale(pixels, width, height, static_cast<Color*>(surface->pixels), surface->w, surface->h,
                    surface->pitch / 4);
    } else if (words) {
        auto* dst = static_cast<unsigned char*>(surface->pixels);
        const auto* src = reinterpret_cast<const unsigned char*>(pixels);
        for (int row = 0; row < h; ++row)
            std::memcpy(dst + static_cast<std::size_t>(row) * surface->pitch, src + row * src_pitch,
                        static_cast<std::size_t>(w) * sizeof(Color));
    } else {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, static_cast<int>(src_pitch), format,
                          surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(sdl.window);
}

// The core's frame buffer is the one presented (pixels is core.frame).
void present(const Color* pixels, std::int32_t, std::int32_t, std::int32_t first_row, std::int32_t last_row) {
    if (sdl.window == nullptr || sdl.gl != nullptr || sdl.parents) return;
    if (sdl.presenter != nullptr) x11_presenter_release(sdl.presenter, pixels, first_row, last_row);
    else show();
}

void swap() {
    if (sdl.window != nullptr && sdl.gl != nullptr && !sdl.parents) SDL_GL_SwapWindow(sdl.window);
}

WindowState window_state() {
    WindowState state;
    if (sdl.window == nullptr) return state;
    const Uint32 flags = SDL_GetWindowFlags(sdl.window);
    state.shown = (flags & SDL_WINDOW_HIDDEN) == 0;
    state.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
    state.input_focus = (flags & SDL_WINDOW_INPUT_FOCUS) != 0 || SDL_GetKeyboardFocus() == sdl.window;
    state.pointer_in = SDL_GetMouseFocus() == sdl.window;
    return state;
}

// Pointer positions in window pixels become frame-buffer pixels; a point
// outside the picture lies outside the frame buffer, as outside the window.
void to_frame(FrameFit fit, std::int32_t& x, std::int32_t& y) {
    const RuntimeCore& core = runtime_core();
    if (!frame_point(fit, core.width, core.height, x, y, &x, &y)) x = y = -1;
}

void pump() {
    if (sdl.parents) return;
    InputState& in = runtime_core().input;
    SDL_Event e;
    bool ask_state = false;
    bool exposed = false;
    bool resized = false;
    FrameFit fit = window_fit();
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
            stop_lending();
            resized = true;
            fit = window_fit();
        }
        if (sdl.fit && e.type == SDL_MOUSEMOTION) to_frame(fit, e.motion.x, e.motion.y);
        if (sdl.fit && (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP))
            to_frame(fit, e.button.x, e.button.y);
        const int asks = sdl_apply_event(e, in, sdl.focus);
        ask_state = ask_state || (asks & SDL_EVENT_ASK_STATE) != 0;
        exposed = exposed || (asks & SDL_EVENT_EXPOSED) != 0;
    }
    // The window surface is not kept by the window system: an exposed window
    // shows the last finished frame again (the presenting thread sees the
    // exposure itself). Shown only once every event is in, so a size change
    // queued behind the exposure has moved the frame out of the surface by
    // now; never while a frame is being drawn.
    const RuntimeCore& core = runtime_core();
    if (resized && sdl.gl != nullptr) fit_viewport();
    if (resized && sdl.fit) exposed = true;
    if (exposed && sdl.presenter == nullptr && sdl.gl == nullptr && core.lock_depth == 0 && core.frame != nullptr)
        show();
    // SDL's state already holds every event polled above.
    if (ask_state) sdl_apply_window_state(window_state(), in, sdl.focus);
}

void set_mouse(std::int32_t x, std::int32_t y, bool cursor_visible) {
    if (sdl.window == nullptr || sdl.parents) return;
    // A frame-buffer pixel's centre, in the window.
    const RuntimeCore& core = runtime_core();
    const FrameFit fit = window_fit();
    if (core.width > 0 && core.height > 0) {
        x = static_cast<std::int32_t>(fit.x + (std::int64_t{2 * x + 1} * fit.width) / (2 * core.width));
        y = static_cast<std::int32_t>(fit.y + (std::int64_t{2 * y + 1} * fit.height) / (2 * core.height));
    }
    SDL_WarpMouseInWindow(sdl.window, x, y);
    SDL_ShowCursor(cursor_visible ? SDL_ENABLE : SDL_DISABLE);
}

double clock() {
    // The system's steady counter, read directly: a frame may read it
    // thousands of times. Whole seconds and the remainder apart, so no
    // precision is lost however long the program runs.
    constexpr std::int64_t NS = 1'000'000'000;
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - sdl.clock_start)
                                .count();
    return static_cast<double>(ns / NS) + static_cast<double>(ns % NS) / static_cast<double>(NS);
}

void sleep(std::int32_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
#if defined(__linux__)
    // The kernel may end a sleep up to the thread's timer slack late (50 us by
    // default). A frame loop's short sleep is most of its frame, so it is
    // taken without slack, and the thread's own setting is given back.
    const int slack = prctl(PR_GET_TIMERSLACK);
    const bool tighten = slack > 1;
    if (tighten) prctl(PR_SET_TIMERSLACK, 1UL);
#endif
    std::this_thread::sleep_until(until);
#if defined(__linux__)
    if (tighten) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack));
#endif
}

void local_time(int* hours, int* minutes, int* seconds) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&now, &parts) == nullptr) parts = std::tm{};
    *hours = parts.tm_hour;
    *minutes = parts.tm_min;
    *seconds = parts.tm_sec;
}

void desktop_size(std::int32_t* width, std::int32_t* height) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) mode.w = mode.h = 0;
    *width = mode.w;
    *height = mode.h;
}

void fullscreen(bool on) {
    if (sdl.window == nullptr || sdl.parents) return;
    SDL_SetWindowFullscreen(sdl.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    sdl.fit = sdl.resizable || on;
    if (sdl.presenter != nullptr) x11_presenter_fit(sdl.presenter, sdl.fit);
    if (sdl.gl != nullptr) fit_viewport();
}

const char* driver() {
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr ? name : "none";
}
}  // namespace

const Backend SDL_BACKEND = {"sdl",     start,     shutdown, open,  close,      lend_frame,   present,
                             swap,      pump,      set_mouse, clock, sleep, local_time, desktop_size, driver,
                             title,     fullscreen};

}  // namespace vrell
