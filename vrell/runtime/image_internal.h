// Internal: images for decoders that write every pixel themselves.
#pragma once

#include <vrell/runtime/image.h>

namespace vrell {

// image_create without the MASK_COLOR fill: the header is set, every pixel
// slot holds whatever the memory held. The caller writes each one, row
// padding included (image_fill_padding), before anyone else sees the image.
// A large picture's decoder would otherwise write all its memory twice.
Image* image_create_unfilled(std::int32_t width, std::int32_t height);

// Sets the padding slots at the end of each row (pitch beyond width) to
// MASK_COLOR, as image_create leaves them.
void image_fill_padding(Image* image);

}  // namespace vrell
