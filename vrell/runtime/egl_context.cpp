#include <vrell/runtime/egl_context_internal.h>

// EGL is loaded when the first headless OpenGL screen is asked for, so that a
// program that draws only in software starts where there is no libEGL; no
// EGL call is made other than through the table below.
#define EGL_EGL_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace vrell {

namespace {
struct EglCalls {
    PFNEGLGETERRORPROC get_error;
    PFNEGLQUERYSTRINGPROC query_string;
    PFNEGLGETPROCADDRESSPROC get_proc_address;
    PFNEGLINITIALIZEPROC initialize;
    PFNEGLCHOOSECONFIGPROC choose_config;
    PFNEGLGETCONFIGATTRIBPROC get_config_attrib;
    PFNEGLCREATEPBUFFERSURFACEPROC create_pbuffer_surface;
    PFNEGLBINDAPIPROC bind_api;
    PFNEGLCREATECONTEXTPROC create_context;
    PFNEGLMAKECURRENTPROC make_current;
    PFNEGLDESTROYCONTEXTPROC destroy_context;
    PFNEGLDESTROYSURFACEPROC destroy_surface;
    PFNEGLSWAPBUFFERSPROC swap_buffers;
};

// Sets *call to the library's function of that name; false, with why set,
// when it has none.
template <class Call>
bool find_call(void* library, const char* name, Call* call, std::string& why) {
    *call = reinterpret_cast<Call>(::dlsym(library, name));
    if (*call == nullptr) why = std::string("no headless OpenGL: libEGL.so.1 has no ") + name;
    return *call != nullptr;
}

// The library is loaded once and kept: a context's driver stays mapped
// while the process lives anyway.
const EglCalls* egl_calls(std::string& why) {
    static EglCalls calls{};
    static std::string failure;
    static const bool loaded = [] {
        void* library = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = ::dlerror();
            failure = std::string("no headless OpenGL: cannot load libEGL.so.1 (") +
                      (error != nullptr ? error : "not found") + "; install libegl1)";
            return false;
        }
        EglCalls c{};
        std::string& f = failure;
        const bool all = find_call(library, "eglGetError", &c.get_error, f) &&
                         find_call(library, "eglQueryString", &c.query_string, f) &&
                         find_call(library, "eglGetProcAddress", &c.get_proc_address, f) &&
                         find_call(library, "eglInitialize", &c.initialize, f) &&
                         find_call(library, "eglChooseConfig", &c.choose_config, f) &&
                         find_call(library, "eglGetConfigAttrib", &c.get_config_attrib, f) &&
                         find_call(library, "eglCreatePbufferSurface", &c.create_pbuffer_surface, f) &&
                         find_call(library, "eglBindAPI", &c.bind_api, f) &&
                         find_call(library, "eglCreateContext", &c.create_context, f) &&
                         find_call(library, "eglMakeCurrent", &c.make_current, f) &&
                         find_call(library, "eglDestroyContext", &c.destroy_context, f) &&
                         find_call(library, "eglDestroySurface", &c.destroy_surface, f) &&
                         find_call(library, "eglSwapBuffers", &c.swap_buffers, f);
        if (!all) {
            ::dlclose(library);
            return false;
        }
        calls = c;
        return true;
    }();
    if (!loaded) why = failure;
    return loaded ? &calls : nullptr;
}

struct EglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};
EglState egl;
// Set once EGL is loaded; every call below is made only then.
const EglCalls* api = nullptr;

std::string egl_error_text() {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(api->get_error()));
    return std::string("EGL error ") + code;
}

bool has_extension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// The surfaceless platform needs no display server; without it there is no
// headless OpenGL at all.
EGLDisplay surfaceless_display(std::string& why) {
    const char* client = api->query_string(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_MESA_platform_surfaceless")) {
        why = "no headless OpenGL: EGL lacks the surfaceless platform (EGL_MESA_platform_surfaceless; "
              "install Mesa's EGL, libegl-mesa0)";
        return EGL_NO_DISPLAY;
    }
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(api->get_proc_address("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (get_platform_display != nullptr)
        display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        why = "no headless OpenGL: no EGL display on the surfaceless platform (" + egl_error_text() + ")";
        return EGL_NO_DISPLAY;
    }
    if (api->initialize(display, nullptr, nullptr) != EGL_TRUE) {
        why = "no headless OpenGL: the surfaceless EGL display cannot be initialised (" + egl_error_text() +
              "; is libgl1-mesa-dri installed?)";
        return EGL_NO_DISPLAY;
    }
    return display;
}

// An 8-bit RGB pbuffer config for desktop OpenGL. One without alpha bits is
// preferred, as a window's default framebuffer has none: blending then
// leaves the same colours in both.
bool choose_config(EGLDisplay display, EGLConfig* chosen) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,               EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (api->choose_config(display, wanted, configs, 64, &count) != EGL_TRUE || count <= 0) return false;
    *chosen = configs[0];
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0, green = 0, blue = 0, alpha = 0;
        api->get_config_attrib(display, configs[i], EGL_RED_SIZE, &red);
        api->get_config_attrib(display, configs[i], EGL_GREEN_SIZE, &green);
        api->get_config_attrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        api->get_config_attrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        if (red == 8 && green == 8 && blue == 8 && alpha == 0) {
            *chosen = configs[i];
            break;
        }
    }
    return true;
}
}  // namespace

bool egl_context_open(std::int32_t width, std::int32_t height, std::string& why) {
    egl_context_close();
    if (api == nullptr && (api = egl_calls(why)) == nullptr) return false;
    // The display is initialised once and kept for the life of the process:
    // Mesa leaks a little of each display it terminates, and screens open
    // and close many times in a test run.
    if (egl.display == EGL_NO_DISPLAY) egl.display = surfaceless_display(why);
    if (egl.display == EGL_NO_DISPLAY) return false;
    EGLConfig config = nullptr;
    if (!choose_config(egl.display, &config)) {
        why = "no headless OpenGL: EGL offers no 8-bit RGB pbuffer config for OpenGL";
        egl_context_close();
        return false;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    egl.surface = api->create_pbuffer_surface(egl.display, config, size);
    if (egl.surface == EGL_NO_SURFACE) {
        why = "no headless OpenGL: cannot create a " + std::to_string(width) + " x " + std::to_string(height) +
              " pbuffer (" + egl_error_text() + ")";
        egl_context_close();
        return false;
    }
    // A context without a profile or version request: Mesa hands out its
    // compatibility profile, which keeps OpenGL 1.1 immediate mode.
    if (api->bind_api(EGL_OPENGL_API) != EGL_TRUE ||
        (egl.context = api->create_context(egl.display, config, EGL_NO_CONTEXT, nullptr)) == EGL_NO_CONTEXT) {
        why = "no headless OpenGL: cannot create an OpenGL context (" + egl_error_text() + ")";
        egl_context_close();
        return false;
    }
    // Made current for the first time, the context's viewport covers the
    // whole pbuffer.
    if (api->make_current(egl.display, egl.surface, egl.surface, egl.context) != EGL_TRUE) {
        why = "no headless OpenGL: cannot make the context current (" + egl_error_text() + ")";
        egl_context_close();
        return false;
    }
    return true;
}

void egl_context_close() {
    if (api == nullptr || egl.display == EGL_NO_DISPLAY) return;
    api->make_current(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (egl.context != EGL_NO_CONTEXT) api->destroy_context(egl.display, egl.context);
    if (egl.surface != EGL_NO_SURFACE) api->destroy_surface(egl.display, egl.surface);
    egl.context = EGL_NO_CONTEXT;
    egl.surface = EGL_NO_SURFACE;
}

void egl_context_swap() {
    if (egl.surface != EGL_NO_SURFACE) api->swap_buffers(egl.display, egl.surface);
}

}  // namespace vrell
