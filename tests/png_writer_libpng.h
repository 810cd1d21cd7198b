// Writes PNG files of any colour type, bit depth and interlacing with
// libpng's writer, from samples given in code, so that each decoding case
// can be built beside the pixels it must give.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngPicture {
    std::int32_t width = 1;
    std::int32_t height = 1;
    int color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int bit_depth = 8;
    bool interlaced = false;
    // Samples row by row, pixel by pixel, channel by channel (one for grey
    // and palette indices, two for grey and alpha, three for RGB, four for
    // RGBA), each within the bit depth.
    std::vector<std::uint16_t> samples;
    std::vector<png_color> palette;
    // tRNS: palette alphas, or the one grey (first value) or RGB colour.
    std::vector<std::uint16_t> trns;
};

inline int png_channels(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// False when libpng refuses the picture or the file cannot be written.
inline bool png_write_picture(const std::string& path, const PngPicture& p) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Rows packed at the bit depth, 16-bit samples big-endian.
    const int channels = png_channels(p.color_type);
    const std::size_t row_bits = static_cast<std::size_t>(p.width) * channels * p.bit_depth;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(p.height),
                                            std::vector<png_byte>((row_bits + 7) / 8, 0));
    for (std::int32_t y = 0; y < p.height; ++y)
        for (std::int32_t i = 0; i < p.width * channels; ++i) {
            const std::uint16_t v = p.samples[static_cast<std::size_t>(y) * p.width * channels + i];
            std::vector<png_byte>& row = rows[static_cast<std::size_t>(y)];
            if (p.bit_depth == 16) {
                row[2 * i] = static_cast<png_byte>(v >> 8);
                row[2 * i + 1] = static_cast<png_byte>(v);
            } else if (p.bit_depth == 8) {
                row[i] = static_cast<png_byte>(v);
            } else {
                const int per_byte = 8 / p.bit_depth;
                const int shift = 8 - p.bit_depth * (i % per_byte + 1);
                row[i / per_byte] |= static_cast<png_byte>(v << shift);
            }
        }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.color_type,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (!p.trns.empty()) {
        if (p.color_type == PNG_COLOR_TYPE_PALETTE) {
            std::vector<png_byte> alphas(p.trns.begin(), p.trns.end());
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        } else {
            png_color_16 colour{};
            colour.gray = p.trns[0];
            if (p.trns.size() >= 3) {
                colour.red = p.trns[0];
                colour.green = p.trns[1];
                colour.blue = p.trns[2];
            }
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
