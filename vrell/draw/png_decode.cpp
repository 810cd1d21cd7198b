// PNG files through libpng's row interface. (Its simplified interface would
// treat 16-bit samples as linear light and change their 8-bit values.)
//
// libpng reports errors by longjmp back into png_decode: nothing between the
// setjmp and the jumps owns memory through a destructor, and what is
// allocated meanwhile is held in volatile locals that the error path frees.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <vrell/draw/image_decode_internal.h>
#include <vrell/draw/png_errors_internal.h>
#include <vrell/runtime/image_internal.h>

namespace vrell {

namespace {
// Every colour type and depth to 8-bit blue, green, red, alpha in memory,
// which is the little-endian word 0xAARRGGBB.
void ask_for_bgra(png_structp png, png_infop info) {
    const png_byte type = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // A tRNS chunk's colour (or palette alphas) becomes an alpha channel;
    // its 16-bit colour is compared before the samples are reduced.
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);  // keeps each sample's high byte
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // No alpha channel of its own (and no tRNS): opaque.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}
}  // namespace

void png_decode(std::FILE* file, DecodedImage& out) {
    PngErrors errors{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, png_error_jump, png_ignore_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        decode_fail(out, IMAGE_LOAD_NO_IMAGE, "PNG: out of memory");
        return;
    }
    Image* volatile image = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        out.image = image;
        decode_fail(out, IMAGE_LOAD_BAD_DATA, "PNG: %s", errors.message);
        return;
    }
    // The sizes are checked here against the loader's own caps, with the
    // size in the report; libpng's limits only stand behind them.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Each chunk's CRC already covers the compressed data: zlib's second
    // checksum over the same bytes would only cost time.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<std::int32_t>(png_get_image_width(png, info));
    out.height = static_cast<std::int32_t>(png_get_image_height(png, info));
    if (!decode_size_allowed(out, "PNG")) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    ask_for_bgra(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(out.width) * 4) png_error(png, "unexpected row layout");
    // Every pixel is decoded into, so the mask fill is left out.
    image = image_create_unfilled(out.width, out.height);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<std::size_t>(out.height)));
    if (image == nullptr || rows == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        out.image = image;
        decode_fail_no_memory(out, "PNG");
        return;
    }
    for (std::int32_t y = 0; y < out.height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image_pixels(image)) + static_cast<std::size_t>(y) * image->pitch;
    png_read_image(png, rows);
    // Up to IEND: a file cut short after its pixel data is still cut short.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    image_fill_padding(image);
    out.image = image;
    out.status = IMAGE_LOAD_OK;
}

}  // namespace vrell
