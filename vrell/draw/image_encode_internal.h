// Internal: the PNG encoder behind image_save_png.
#pragma once

#include <cstdio>
#include <string>

#include <vrell/runtime/image.h>

namespace vrell {

// Writes the canvas (32-bit rows) as an RGBA PNG to file. False with the
// reason in *why when libpng fails or a write fails.
bool png_encode(std::FILE* file, const Canvas& canvas, std::string* why);

}  // namespace vrell
