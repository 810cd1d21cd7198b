// Internal: how the PNG reader and writer take libpng's errors. libpng hands
// an error to png_error_jump, which keeps its message and longjmps back to
// the setjmp of the call in progress; warnings change no pixel and are
// dropped.
#pragma once

#include <png.h>

#include <cstdio>

namespace vrell {

struct PngErrors {
    char message[160];
};

[[noreturn]] inline void png_error_jump(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message != nullptr ? message : "error");
    png_longjmp(png, 1);
}

inline void png_ignore_warning(png_structp, png_const_charp) {}

}  // namespace vrell
