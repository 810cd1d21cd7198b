// Loading a Windows BMP file into a new image.
//
// load_bitmap(path) reads the picture's size from the file (the 32-bit
// little-endian signed values at byte offsets 18 and 22; bytes the file lacks
// read as 0), creates an image of exactly that size filled with MASK_COLOR,
// and has the runtime's decoder (runtime/bmp.h) fill it from the same file,
// which it opens a second time. The decoder's verdict is not consulted:
// whatever it could not decode stays MASK_COLOR.
//
// Only regular files are read: the path is opened without blocking, and a
// folder, named pipe, device or socket yields no image at once (a pipe with
// no writer would otherwise block the open for ever).
//
// Returns the new image, owned by the caller (image_destroy), or nullptr:
//   - path is null, or the file does not exist or cannot be opened or read,
//     or is not a regular file;
//   - the width or the height read is 0 or negative (a top-down file has a
//     negative height, so it yields no image; a file of fewer than 19 bytes
//     has width 0);
//   - the width or the height exceeds LOAD_BITMAP_MAX_SIDE, or width x height
//     exceeds LOAD_BITMAP_MAX_PIXELS: such sizes are refused before anything
//     is allocated. A 12-byte OS/2 header, whose size fields are 16-bit, reads
//     here as a width or height of at least 65536 and so yields no image;
//   - the image cannot be allocated. No screen is needed.
//
// A file that is not a BMP the decoder reads (no "BM", another header size,
// an unsupported bit count or compression) still yields an image of the size
// read, every pixel MASK_COLOR; a file whose pixel data ends early yields the
// rows it holds, the bottom of the picture, with the rest MASK_COLOR.
#pragma once

#include <cstdint>
#include <string>

#include <vrell/draw/image_format.h>
#include <vrell/runtime/image.h>

namespace vrell {

// 32768 pixels a side and 64 Mi pixels (a 256 MiB image) at the most.
inline constexpr std::int32_t LOAD_BITMAP_MAX_SIDE = 32768;
inline constexpr std::int64_t LOAD_BITMAP_MAX_PIXELS = std::int64_t{1} << 26;

Image* load_bitmap(const char* path);

// Why load_bitmap_report gave no image.
enum LoadBitmapStatus : std::int32_t {
    LOAD_BITMAP_OK = 0,            // an image was made (whatever the decoder made of the file)
    LOAD_BITMAP_MISSING = 1,       // no file by that name (or path is null)
    LOAD_BITMAP_UNREADABLE = 2,    // it exists but cannot be opened or read; error says why
    LOAD_BITMAP_NOT_A_FILE = 3,    // a folder, named pipe, device or socket
    LOAD_BITMAP_SIZE_REFUSED = 4,  // the width or height read is refused; width and height say what was read
    LOAD_BITMAP_NO_IMAGE = 5,      // the size is allowed but no image could be made (no memory)
    LOAD_BITMAP_NOT_BMP = 6,       // the size is refused and the file is a PNG or JPEG (format says which);
                                   // image_load reads those
};

struct LoadBitmapReport {
    LoadBitmapStatus status;
    std::int32_t width;   // as read at offsets 18 and 22 (0 when the file was not read)
    std::int32_t height;
    int error;            // the errno of a failed open or read, else 0
    ImageFormat format;   // what the file's signature says it is (IMAGE_FORMAT_UNKNOWN when not read)
};

// load_bitmap, and in *report (when not null) what it found: the same image
// or nullptr, by the same rules, with the reason when there is none.
Image* load_bitmap_report(const char* path, LoadBitmapReport* report);

// Why a report's load gave no image, in words for a message: "no such file",
// "not a BMP file (PNG)", "its header gives a size the loader refuses, 0 x 5
// (...)" and so on; "" for LOAD_BITMAP_OK.
std::string load_bitmap_reason(const LoadBitmapReport& report);

}  // namespace vrell
