#include <vrell/gl/gl.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

#include <vrell/draw/load_bitmap.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/screen.h>

namespace vrell {

namespace {
// The smallest power of two not below side (side >= 1); in 64 bits, as the
// next power above a large 32-bit side does not fit 32 bits.
std::int64_t square_side(std::int64_t side) {
    std::int64_t s = 1;
    while (s < side) s <<= 1;
    return s;
}

// A square pixel MASK_COLOR becomes 0; any other becomes opaque, its red and
// blue swapped, so that the word's bytes lie in memory as red, green, blue,
// alpha.
std::uint32_t texel(Color p) {
    if (p == MASK_COLOR) return 0;
    return 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

// Turns the s x s square into its packed texel array, in place from the
// block's first byte, over the header. The pitch is read before the header
// goes. Each store lands at least the header's size behind the read it
// follows (the pitch is at least 4 s), so no pixel is overwritten unread.
unsigned char* convert_in_place(Image* square, std::int32_t s) {
    const std::int32_t pitch = square->pitch;
    auto* block = reinterpret_cast<unsigned char*>(square);
    for (std::int64_t j = 0; j < s; ++j)
        for (std::int64_t i = 0; i < s; ++i) {
            Color p;
            std::memcpy(&p, block + IMAGE_HEADER_SIZE + j * pitch + 4 * i, sizeof p);
            const std::uint32_t t = texel(p);
            std::memcpy(block + 4 * (j * s + i), &t, sizeof t);
        }
    return block;
}
}  // namespace

std::int32_t gl_make_texture(const Image* image) {
    if (image == nullptr || !screen_opengl()) return 0;
    const Canvas source = image_canvas(const_cast<Image*>(image));
    if (!canvas_holds_32bit_rows(source)) return 0;
    const std::int64_t side = square_side(std::max(source.width, source.height));
    // A texture larger than OpenGL takes would be a name with no picture.
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (side > max_size) return 0;
    const auto s = static_cast<std::int32_t>(side);
    Image* square = image_create(s, s);
    if (square == nullptr) return 0;
    image_copy(image, square, (s - source.width) / 2, (s - source.height) / 2);
    const unsigned char* texels = convert_in_place(square, s);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, s, s, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    image_destroy(square);
    return static_cast<std::int32_t>(name);
}

std::int32_t gl_load_texture(const char* path) {
    if (!screen_opengl()) return 0;
    Image* image = load_bitmap(path);
    if (image == nullptr) return 0;
    const std::int32_t name = gl_make_texture(image);
    image_destroy(image);
    return name;
}

void gl_delete_texture(unsigned name) {
    if (name == 0 || !screen_opengl()) return;
    const GLuint names[1] = {name};
    glDeleteTextures(1, names);
}

}  // namespace vrell
