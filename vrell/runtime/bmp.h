// The runtime's Windows BMP decoder: fills an existing image from a file.
//
// bmp_load_into(path, image) writes the picture of the file into a 32-bit
// image of the current layout, pixel (0, 0) being the picture's top-left. It
// never creates, resizes or frees the image; pixels it does not write keep
// what they held (MASK_COLOR in a new image). Every read is bounded by the
// file, every write by the image: the picture is clipped to the image's width
// and height, and a file larger than what it claims is read no further than
// its rows. Run-length data is read up to the end of its last row and never
// more than 4 bytes per pixel and row of the picture (no encoder needs more),
// so the work is bounded by the picture's size, not the file's.
//
// Only regular files are read. The path is opened without blocking and
// anything else (a folder, a named pipe, a device, a socket) is refused before
// a byte is read: a pipe with no writer would block the open, and one with a
// writer, or a device, might never end.
//
// What is decoded:
//   - File header "BM"; info header of 40, 52, 56, 108 or 124 bytes (the last
//     two are what most current encoders write). Other sizes, among them the
//     12-byte OS/2 header, are refused.
//   - Bit counts 1, 4 and 8 through the palette; 16 (5-5-5 without bit fields);
//     24 (blue, green, red; opaque); 32 without bit fields (the four bytes are
//     copied unchanged, so the fourth byte becomes the alpha, 0 included).
//   - Compression 0 (none); 1 (RLE8, 8-bit only) and 2 (RLE4, 4-bit only) with
//     end-of-line, end-of-bitmap, delta and absolute codes; 3 (bit fields) and
//     6 (bit fields with alpha) for 16- and 32-bit files. Bit-field masks come
//     from the info header (52 bytes and more) or from the 12 bytes (16 for
//     compression 6) right after a 40-byte one. Any contiguous,
//     non-overlapping masks are decoded, a channel narrower than 8 bits being
//     scaled to 0..255 (5 bits: v * 255 / 31, rounded), a wider one keeping
//     its top 8 bits; without an alpha mask the pixels are opaque.
//   - Rows bottom row first (positive height) or, uncompressed only, top row
//     first (negative height), each padded to a multiple of 4 bytes.
//
// Palette and pixel data: the palette starts right after the info header (and
// its masks) and holds (pixel-data offset - palette start) / 4 entries,
// rounded down and capped at 256, each 4 bytes blue, green, red, reserved; an
// entry becomes the opaque colour 0xFFRRGGBB. The rows are read from the
// pixel-data offset, whatever lies between the palette and it. An offset that
// falls inside the headers (below 54 for a 40-byte header) means no palette
// and rows right after the headers. A palette index with no entry in the file
// leaves its pixel untouched.
//
// Failures, and what is left of the image:
//   - file cannot be opened or is not a regular file, image is null or not a
//     32-bit current-layout image whose header describes rows that hold its
//     width (bpp 4, width and height at least 1, pitch at least 4 x width):
//     nothing written;
//   - fewer header bytes than the header needs, no "BM", unknown header size,
//     width 0 or less, height 0, a bit count or compression not listed above,
//     unusable bit-field masks (non-contiguous, overlapping, wider than the
//     pixel, or no colour mask at all): nothing written;
//   - the file ends inside the pixel data: the rows read completely stay (a
//     row counts as read once its pixel bytes are there, its padding need not
//     be), the rest keeps its pixels;
//   - run-length data: pixels that a run puts past the end of a row are
//     dropped; a delta that moves past the end of a row or above the top row,
//     pixels above the top row, data that ends without an end-of-bitmap
//     code, or data longer than the bound above stop decoding there. The
//     end of the last row ends the picture as an end-of-bitmap code does.
//     Pixels the data skips (delta codes, early end-of-line) or never
//     reaches are not written.
#pragma once

#include <cstdint>

#include <vrell/runtime/image.h>

namespace vrell {

enum BmpStatus : std::int32_t {
    BMP_OK = 0,           // the whole picture was decoded
    BMP_CANNOT_OPEN = 1,  // the file could not be opened
    BMP_NO_IMAGE = 2,     // no image, or not a 32-bit image of the current layout
    BMP_NOT_BMP = 3,      // short header, no "BM" or unknown header size
    BMP_UNSUPPORTED = 4,  // a size, bit count, compression or mask set not decoded
    BMP_TRUNCATED = 5,    // the pixel data ended early; what was read is in the image
    BMP_BAD_DATA = 6,     // malformed run-length data; what came before it is in the image
    BMP_NOT_A_FILE = 7,   // the path names a folder, named pipe, device or socket
};

// Decodes the BMP file at path into image as described above.
BmpStatus bmp_load_into(const char* path, Image* image);

}  // namespace vrell
