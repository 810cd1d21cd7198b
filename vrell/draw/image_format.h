// The picture file formats the library reads and writes, told apart by a
// file's first bytes (its signature), never by its name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrell {

enum ImageFormat : std::int32_t {
    IMAGE_FORMAT_UNKNOWN = 0,  // none of the signatures below
    IMAGE_FORMAT_BMP = 1,      // "BM"
    IMAGE_FORMAT_PNG = 2,      // 89 50 4E 47 0D 0A 1A 0A
    IMAGE_FORMAT_JPEG = 3,     // FF D8 FF
};

// The most bytes image_format_of looks at.
inline constexpr std::size_t IMAGE_SIGNATURE_BYTES = 8;

// The format whose signature the first size bytes begin with (fewer bytes
// than a signature never match it).
constexpr ImageFormat image_format_of(const unsigned char* bytes, std::size_t size) {
    constexpr unsigned char PNG[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto begins_with = [&](const unsigned char* sig, std::size_t n) {
        if (size < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (bytes[i] != sig[i]) return false;
        return true;
    };
    constexpr unsigned char JPEG[3] = {0xFF, 0xD8, 0xFF};
    constexpr unsigned char BMP[2] = {'B', 'M'};
    if (begins_with(PNG, 8)) return IMAGE_FORMAT_PNG;
    if (begins_with(JPEG, 3)) return IMAGE_FORMAT_JPEG;
    if (begins_with(BMP, 2)) return IMAGE_FORMAT_BMP;
    return IMAGE_FORMAT_UNKNOWN;
}

// "BMP", "PNG", "JPEG", or "unknown".
constexpr const char* image_format_name(ImageFormat format) {
    switch (format) {
        case IMAGE_FORMAT_BMP: return "BMP";
        case IMAGE_FORMAT_PNG: return "PNG";
        case IMAGE_FORMAT_JPEG: return "JPEG";
        case IMAGE_FORMAT_UNKNOWN: break;
    }
    return "unknown";
}

}  // namespace vrell
