// Internal: the PNG and JPEG decoders behind image_load. Each reads an open
// regular file from its current position (its first byte) to the end of its
// picture and makes the image, or none and a reason.
#pragma once

#include <cstdint>
#include <cstdio>

#include <vrell/draw/image_load.h>
#include <vrell/runtime/image.h>

namespace vrell {

// What a decoder made of a file. A plain record, no destructor: the decoders
// jump out of their libraries' error paths with longjmp, past anything that
// would need one.
struct DecodedImage {
    Image* image = nullptr;  // owned by the caller once returned
    ImageLoadStatus status = IMAGE_LOAD_OK;
    std::int32_t width = 0;
    std::int32_t height = 0;
    char reason[200] = {};
};

void png_decode(std::FILE* file, DecodedImage& out);
void jpeg_decode(std::FILE* file, DecodedImage& out);

// The picture sizes every loader accepts (load_bitmap's caps).
bool image_size_allowed(std::int64_t width, std::int64_t height);

// False, with out failed and the reason naming the format, when out's width
// and height are refused.
bool decode_size_allowed(DecodedImage& out, const char* format);

// out failed for want of memory for its image, which is freed.
void decode_fail_no_memory(DecodedImage& out, const char* format);

// Sets out's status and reason (a printf format) and frees any image.
void decode_fail(DecodedImage& out, ImageLoadStatus status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace vrell
