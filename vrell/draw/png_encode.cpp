// PNG files through libpng's row interface. libpng reports errors by
// longjmp back into png_encode, past nothing that needs a destructor.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <vrell/draw/image_encode_internal.h>
#include <vrell/draw/png_errors_internal.h>

namespace vrell {

bool png_encode(std::FILE* file, const Canvas& canvas, std::string* why) {
    PngErrors errors{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, png_error_jump, png_ignore_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *why = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        *why = errors.message;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width), static_cast<png_uint_32>(canvas.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels' bytes lie in memory as blue, green, red, alpha.
    png_set_bgr(png);
    const auto* first = reinterpret_cast<const unsigned char*>(canvas.pixels);
    for (std::int32_t y = 0; y < canvas.height; ++y)
        png_write_row(png, first + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.pitch));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace vrell
