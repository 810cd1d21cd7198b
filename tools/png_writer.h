// Writing an opaque picture of 0xAARRGGBB words (alpha ignored, rows top
// first, width words a row) as an 8-bit RGB PNG: the screenshot tools' one
// writer.
#pragma once

#include <png.h>

#include <cstdio>
#include <vector>

#include <vrell/runtime/color.h>

// True only if libpng finished without an error and fclose succeeded too, as buffered bytes can
// still fail to reach the disk at the close. A failure after the open does not remove the file at
// path.
inline bool write_png(const char* path, const vrell::Color* pixels, int width, int height) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // With no error callbacks given, libpng reports a failure by jumping back here with a nonzero
    // value; the block is then skipped and ok stays false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const vrell::Color c = pixels[y * width + x];
                // Each cast keeps the low 8 bits: 0x80123456 gives 0x12, 0x34, 0x56.
                row[x * 3 + 0] = static_cast<png_byte>(c >> 16);
                row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
                row[x * 3 + 2] = static_cast<png_byte>(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that it runs even when ok is false.
    return std::fclose(file) == 0 && ok;
}
