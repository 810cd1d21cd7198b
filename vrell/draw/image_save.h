// Writing an image to a PNG or a BMP file. No screen is needed.
//
// image_save_png(image, path): an 8-bit RGBA PNG (colour type 6, not
// interlaced), every pixel's four bytes as they are, alpha included.
//
// image_save_bmp(image, path): a 32-bit BMP, rows bottom row first, with a
// 108-byte info header whose bit-field masks name the alpha byte (0xFF000000)
// beside red, green and blue, so that other programs see the alpha too.
//
// Either file read back by image_load (or the BMP by load_bitmap) gives the
// image's pixels word for word. The image is any 32-bit image of either
// layout (image.h); it is only read.
//
// A save never leaves a half-written file at path: the file is written
// beside it (path followed by ".tmp-" and a number, in the same folder),
// flushed to the disk, and renamed over path only when complete; whatever
// stood at path stays as it was when the save fails. A file that is replaced
// keeps its permissions (a new one gets those of any new file); a symbolic
// link at path is followed, so the link stays and the file it names is
// replaced. Returns true when the
// file is in place, false with the reason in runtime_error() when:
//   - image or path is null, or the image has no 32-bit rows;
//   - the file beside path cannot be created (no such folder, no permission,
//     a read-only file system), written (the disk is full), or renamed over
//     path (path names a folder, say);
//   - a BMP's size would not fit its 32-bit header fields.
#pragma once

#include <vrell/runtime/image.h>

namespace vrell {

bool image_save_png(const Image* image, const char* path);
bool image_save_bmp(const Image* image, const char* path);

}  // namespace vrell
