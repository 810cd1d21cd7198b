// A browser build has no libpng and no libjpeg: PNG and JPEG files are told
// apart from other files and refused with a reason, and no PNG is written.
#include <vrell/draw/image_decode_internal.h>
#include <vrell/draw/image_encode_internal.h>

namespace vrell {

void png_decode(std::FILE*, DecodedImage& out) {
    decode_fail(out, IMAGE_LOAD_BAD_DATA, "PNG files are not read in a browser build (no libpng there)");
}

void jpeg_decode(std::FILE*, DecodedImage& out) {
    decode_fail(out, IMAGE_LOAD_BAD_DATA, "JPEG files are not read in a browser build (no libjpeg there)");
}

bool png_encode(std::FILE*, const Canvas&, std::string* why) {
    if (why != nullptr) *why = "PNG files are not written in a browser build (no libpng there)";
    return false;
}

}  // namespace vrell
