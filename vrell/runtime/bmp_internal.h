// Internal: decoding a BMP into an image whose pixel slots are not set yet.
#pragma once

#include <vrell/runtime/bmp.h>

namespace vrell {

// bmp_load_into on an image made by image_create_unfilled: each row is set to
// MASK_COLOR just before it is decoded into, and the rows the decoder never
// reaches once it stops, so the image ends exactly as bmp_load_into leaves a
// new image, its memory written once instead of twice. An image that is not
// writable (see bmp_load_into) is left alone.
BmpStatus bmp_load_into_unfilled(const char* path, Image* image);

}  // namespace vrell
