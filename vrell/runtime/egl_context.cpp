#include <vrell/runtime/egl_context_internal.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace vrell {

namespace {
struct EglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};
EglState egl;

std::string egl_error_text() {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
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
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_MESA_platform_surfaceless")) {
        why = "no headless OpenGL: EGL lacks the surfaceless platform (EGL_MESA_platform_surfaceless; "
              "install Mesa's EGL, libegl-mesa0)";
        return EGL_NO_DISPLAY;
    }
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (get_platform_display != nullptr)
        display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        why = "no headless OpenGL: no EGL display on the surfaceless platform (" + egl_error_text() + ")";
        return EGL_NO_DISPLAY;
    }
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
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
    if (eglChooseConfig(display, wanted, configs, 64, &count) != EGL_TRUE || count <= 0) return false;
    *chosen = configs[0];
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0, green = 0, blue = 0, alpha = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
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
    egl.surface = eglCreatePbufferSurface(egl.display, config, size);
    if (egl.surface == EGL_NO_SURFACE) {
        why = "no headless OpenGL: cannot create a " + std::to_string(width) + " x " + std::to_string(height) +
              " pbuffer (" + egl_error_text() + ")";
        egl_context_close();
        return false;
    }
    // A context without a profile or version request: Mesa hands out its
    // compatibility profile, which keeps OpenGL 1.1 immediate mode.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE ||
        (egl.context = eglCreateContext(egl.display, config, EGL_NO_CONTEXT, nullptr)) == EGL_NO_CONTEXT) {
        why = "no headless OpenGL: cannot create an OpenGL context (" + egl_error_text() + ")";
        egl_context_close();
        return false;
    }
    // Made current for the first time, the context's viewport covers the
    // whole pbuffer.
    if (eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context) != EGL_TRUE) {
        why = "no headless OpenGL: cannot make the context current (" + egl_error_text() + ")";
        egl_context_close();
        return false;
    }
    return true;
}

void egl_context_close() {
    if (egl.display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (egl.context != EGL_NO_CONTEXT) eglDestroyContext(egl.display, egl.context);
    if (egl.surface != EGL_NO_SURFACE) eglDestroySurface(egl.display, egl.surface);
    egl.context = EGL_NO_CONTEXT;
    egl.surface = EGL_NO_SURFACE;
}

void egl_context_swap() {
    if (egl.surface != EGL_NO_SURFACE) eglSwapBuffers(egl.display, egl.surface);
}

}  // namespace vrell
