// A small BMP writer for tests, fuzz seeds and the sprite maker: it lays out
// exactly the bytes it is told to, odd files included (gaps before the pixel
// data, offsets that lie, bit-field masks, large info headers), so that each
// loader case can be built in code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct BmpFile {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bit_count = 24;
    std::uint32_t compression = 0;
    std::uint32_t info_size = 40;
    // Bit-field masks red, green, blue (and alpha). With a 40-byte header they
    // are written right after it; with a larger one, into it.
    std::vector<std::uint32_t> masks;
    // Palette entries as 0x00RRGGBB words, stored blue, green, red, 0.
    std::vector<std::uint32_t> palette;
    // Bytes between the palette and the pixel data.
    std::uint32_t gap = 0;
    // Written as the pixel-data offset instead of the true one, when set.
    std::optional<std::uint32_t> offset_field;
    // The pixel data exactly as stored (rows already padded, or RLE codes).
    std::vector<std::uint8_t> data;
};

inline void bmp_put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void bmp_put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    bmp_put16(out, at, v & 0xFFFFu);
    bmp_put16(out, at + 2, v >> 16);
}

inline std::vector<std::uint8_t> bmp_encode(const BmpFile& f) {
    const bool masks_after_header = f.info_size == 40 && !f.masks.empty();
    const std::size_t header_end = 14 + f.info_size + (masks_after_header ? 4 * f.masks.size() : 0);
    const std::size_t offset = header_end + 4 * f.palette.size() + f.gap;
    std::vector<std::uint8_t> out(offset, 0);
    out[0] = 'B';
    out[1] = 'M';
    bmp_put32(out, 2, static_cast<std::uint32_t>(offset + f.data.size()));
    bmp_put32(out, 10, f.offset_field.value_or(static_cast<std::uint32_t>(offset)));
    bmp_put32(out, 14, f.info_size);
    bmp_put32(out, 18, static_cast<std::uint32_t>(f.width));
    bmp_put32(out, 22, static_cast<std::uint32_t>(f.height));
    bmp_put16(out, 26, 1);
    bmp_put16(out, 28, f.bit_count);
    bmp_put32(out, 30, f.compression);
    bmp_put32(out, 34, static_cast<std::uint32_t>(f.data.size()));
    bmp_put32(out, 38, 2835);  // 72 dpi
    bmp_put32(out, 42, 2835);
    bmp_put32(out, 46, static_cast<std::uint32_t>(f.palette.size()));
    // Masks go after a 40-byte header, or into a larger one as far as it has room.
    for (std::size_t i = 0; i < f.masks.size() && (masks_after_header || 58 + 4 * i <= 14 + f.info_size); ++i)
        bmp_put32(out, 54 + 4 * i, f.masks[i]);
    if (f.info_size >= 108) bmp_put32(out, 70, 0x73524742u);  // "sRGB"
    for (std::size_t i = 0; i < f.palette.size(); ++i) {
        const std::size_t at = header_end + 4 * i;
        out[at] = static_cast<std::uint8_t>(f.palette[i]);
        out[at + 1] = static_cast<std::uint8_t>(f.palette[i] >> 8);
        out[at + 2] = static_cast<std::uint8_t>(f.palette[i] >> 16);
    }
    out.insert(out.end(), f.data.begin(), f.data.end());
    return out;
}

// Stored rows, each padded with zeros to a multiple of 4 bytes, in the order
// given (bottom row first for an ordinary file).
inline std::vector<std::uint8_t> bmp_rows(const std::vector<std::vector<std::uint8_t>>& rows) {
    std::vector<std::uint8_t> out;
    for (const auto& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

inline bool bmp_write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
