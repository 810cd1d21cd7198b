// Loaded with LD_PRELOAD, this stands in for a machine without libEGL: every
// dlopen of it fails, as it does where the file is missing.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* name, int flags) {
    using Open = void* (*)(const char*, int);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
    if (name != nullptr && std::strstr(name, "libEGL") != nullptr) return nullptr;
    return next(name, flags);
}
