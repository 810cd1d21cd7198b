// Loading a picture file of any format the library reads into a new image:
// BMP, PNG or JPEG, chosen by the file's signature (image_format.h), never by
// its name. No screen is needed.
//
// - BMP: exactly load_bitmap (load_bitmap.h), whose rules and results hold
//   unchanged, the image of MASK_COLOR it makes of a file it cannot decode
//   included.
// - PNG: every colour type (grey, grey with alpha, palette, RGB, RGBA) and
//   bit depth (1, 2, 4, 8, 16), interlaced or not. Palettes are looked up, a
//   tRNS chunk gives the alpha of palette entries or of its one grey or RGB
//   colour (alpha 0 there, 255 elsewhere), and a PNG alpha channel goes into
//   the alpha byte; pictures without any alpha are opaque. 16-bit samples are
//   reduced to their high byte; no gamma or colour-profile correction is
//   made, so the file's sample values are the pixels' values.
// - JPEG: baseline and progressive, colour and greyscale, decoded by
//   libjpeg-turbo's accurate integer transform; pixels are opaque (alpha
//   255, as load_bitmap gives 24-bit pixels). CMYK and YCCK files are
//   refused.
//
// The loader's limits hold for every format: only regular files are read
// (see load_bitmap.h), and a picture larger than LOAD_BITMAP_MAX_SIDE on a
// side or LOAD_BITMAP_MAX_PIXELS in all is refused from its header, before
// any pixel memory is allocated. A PNG or JPEG file that is truncated or
// corrupt (a bad chunk CRC, broken compressed data, a JPEG that ends before
// its last scan or whose entropy-coded data is damaged) gives no image and a
// reason; never a partly decoded one. Decoding never reads past the end of
// the file, and its work is bounded by the file's and the picture's size (a
// JPEG of more than 256 scans is refused as corrupt).
#pragma once

#include <cstdint>
#include <string>

#include <vrell/draw/image_format.h>
#include <vrell/runtime/image.h>

namespace vrell {

// Why image_load_report gave no image. 1 to 5 mean what the LoadBitmapStatus
// values of the same number mean.
enum ImageLoadStatus : std::int32_t {
    IMAGE_LOAD_OK = 0,
    IMAGE_LOAD_MISSING = 1,         // no file by that name (or path is null)
    IMAGE_LOAD_UNREADABLE = 2,      // it exists but cannot be opened or read; error says why
    IMAGE_LOAD_NOT_A_FILE = 3,      // a folder, named pipe, device or socket
    IMAGE_LOAD_SIZE_REFUSED = 4,    // the picture's size is refused; width and height say what was read
    IMAGE_LOAD_NO_IMAGE = 5,        // the size is allowed but no image could be made (no memory)
    IMAGE_LOAD_UNKNOWN_FORMAT = 6,  // not a BMP, PNG or JPEG file (an empty file among them)
    IMAGE_LOAD_BAD_DATA = 7,        // a PNG or JPEG that is truncated, corrupt, or of a kind not read
};

struct ImageLoadReport {
    ImageLoadStatus status = IMAGE_LOAD_OK;
    ImageFormat format = IMAGE_FORMAT_UNKNOWN;  // from the signature, once the file was read
    std::int32_t width = 0;   // the picture's size as its header gives it (0 before the header is read)
    std::int32_t height = 0;
    int error = 0;            // the errno of a failed open or read, else 0
    std::string reason;       // in words, one line, when there is no image ("" otherwise)
};

// The picture at path as a new 32-bit image owned by the caller
// (image_destroy), or nullptr.
Image* image_load(const char* path);

// image_load, and in *report (when not null) what it found.
Image* image_load_report(const char* path, ImageLoadReport* report);

}  // namespace vrell
