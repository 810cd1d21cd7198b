// Both "runtime/image.h" of the parent and the library's headers in one
// program, names and all.
#include "runtime/image.h"

#include <vrell/vrell.h>

static_assert(PARENT_OWN_IMAGE_HEADER == 1, "the parent's runtime/image.h is the one included");

struct Image {  // a name of the parent's own, beside vrell::Image
    int width;
};

int main() {
    const Image mine{parent_image_width()};
    return mine.width == 42 && sizeof(vrell::Image) == 32 ? 0 : 1;
}
