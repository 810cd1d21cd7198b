/*
 * Turns a path into a new image in two passes. The first opens the file, reads two size fields and
 * the signature through one descriptor, and closes it; the second hands the path to the runtime's
 * decoder, once the size is accepted and the image exists. A local report gathers status, size,
 * errno and format on the way, and load_bitmap_reason later turns such a report into words.
 */
#include <vrell/draw/load_bitmap.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <vrell/runtime/bmp.h>
#include <vrell/runtime/bmp_internal.h>
#include <vrell/runtime/image_internal.h>
#include <vrell/runtime/regular_file_internal.h>

namespace vrell {

namespace {
// The little-endian 32-bit value at offset; bytes past the end read as 0.
// False when the read itself fails (an I/O error, not a short file).
bool read_le32_at(int fd, off_t offset, std::int32_t* value) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // Reading resumes at offset + got after a short read. In a 20-byte file, the read at 18
        // gets two bytes, the next call returns 0, and the upper half of the value stays 0.
        const ssize_t n = ::pread(fd, bytes + got, sizeof bytes - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // the end of the file: the missing bytes stay 0
        got += static_cast<std::size_t>(n);
    }
    // Each byte is widened to unsigned first, so that a top byte of 0x80 or more is not shifted
    // into an int's sign bit. FF FF FF FF gives -1.
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                            (static_cast<std::uint32_t>(bytes[2]) << 16) |
                            (static_cast<std::uint32_t>(bytes[3]) << 24);
    *value = static_cast<std::int32_t>(v);
    return true;
}

// The format the file's first bytes name; UNKNOWN when they cannot be read.
ImageFormat signature_of(int fd) {
    unsigned char bytes[IMAGE_SIGNATURE_BYTES] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::pread(fd, bytes + got, sizeof bytes - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // An error ends the loop just as the end of the file does; got tells image_format_of how
        // many bytes are real.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return image_format_of(bytes, got);
}

// Both limits are inclusive: 32768 x 2048 is exactly 2^26 pixels and passes, 32768 x 2049 does
// not.
bool size_allowed(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 && width <= LOAD_BITMAP_MAX_SIDE && height <= LOAD_BITMAP_MAX_SIDE &&
           std::int64_t{width} * height <= LOAD_BITMAP_MAX_PIXELS;
}
}  // namespace

Image* load_bitmap_report(const char* path, LoadBitmapReport* report) {
    LoadBitmapReport r{LOAD_BITMAP_OK, 0, 0, 0, IMAGE_FORMAT_UNKNOWN};
    Image* image = nullptr;
    RegularFileError why = REGULAR_FILE_OK;
    const int fd = open_regular_file(path, &why, &r.error);
    if (fd < 0) {
        r.status = why == REGULAR_FILE_NOT_REGULAR ? LOAD_BITMAP_NOT_A_FILE
                   : why == REGULAR_FILE_MISSING   ? LOAD_BITMAP_MISSING
                                                   : LOAD_BITMAP_UNREADABLE;
    } else {
        const bool read = read_le32_at(fd, 18, &r.width) && read_le32_at(fd, 22, &r.height);
        // Saved before close, which may overwrite errno.
        if (!read) r.error = errno;
        if (read) r.format = signature_of(fd);
        ::close(fd);
        if (!read) {
            r.status = LOAD_BITMAP_UNREADABLE;
        } else if (!size_allowed(r.width, r.height)) {
            // A PNG's or JPEG's bytes at 18 and 22 are no size at all: say
            // what the file is instead.
            const bool other = r.format == IMAGE_FORMAT_PNG || r.format == IMAGE_FORMAT_JPEG;
            // A PNG's bit depth is byte 24, the third byte of the height read here, so that height
            // is at least 65536 and is refused.
            r.status = other ? LOAD_BITMAP_NOT_BMP : LOAD_BITMAP_SIZE_REFUSED;
        } else if ((image = image_create_unfilled(r.width, r.height)) == nullptr) {
            r.status = LOAD_BITMAP_NO_IMAGE;
        } else {
            // The status stays LOAD_BITMAP_OK whatever the decoder manages.
            bmp_load_into_unfilled(path, image);  // what it cannot decode is MASK_COLOR
        }
    }
    if (report != nullptr) *report = r;
    return image;
}

Image* load_bitmap(const char* path) { return load_bitmap_report(path, nullptr); }

std::string load_bitmap_reason(const LoadBitmapReport& r) {
    const std::string size = std::to_string(r.width) + " x " + std::to_string(r.height);
    switch (r.status) {
        case LOAD_BITMAP_OK: return "";
        case LOAD_BITMAP_MISSING: return "no such file";
        case LOAD_BITMAP_UNREADABLE: return std::string("cannot be read: ") + std::strerror(r.error);
        case LOAD_BITMAP_NOT_A_FILE: return "not a regular file";
        case LOAD_BITMAP_SIZE_REFUSED:
            return "its header gives a size the loader refuses, " + size + " (each side 1 to " +
                   std::to_string(LOAD_BITMAP_MAX_SIDE) + ", at most " + std::to_string(LOAD_BITMAP_MAX_PIXELS) +
                   " pixels; top-down files have a negative height)";
        case LOAD_BITMAP_NO_IMAGE: return "no image of " + size + " could be made (out of memory)";
        case LOAD_BITMAP_NOT_BMP: return std::string("not a BMP file (") + image_format_name(r.format) + ")";
    }
    // Reached only by a status outside the enumerators; without a default case, compilers can warn
    // when a new one is not handled.
    return "no image";
}

}  // namespace vrell
