/*
 * Opens a path, picks a decoder by the file's first bytes and hands back the image with a report
 * of what was found. The signature is read through the same descriptor that a PNG or JPEG decoder
 * then reads from, while a BMP is closed and loaded again by its path. The decoders leave their
 * result in a DecodedImage, which is copied into the caller's report. The size and failure helpers
 * at the top are shared with those decoders, so that a refusal frees the image and words its
 * reason in one place.
 */
#include <vrell/draw/image_load.h>

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <vrell/draw/image_decode_internal.h>
#include <vrell/draw/load_bitmap.h>
#include <vrell/runtime/regular_file_internal.h>

namespace vrell {

bool image_size_allowed(std::int64_t width, std::int64_t height) {
    // Both sides are capped before they are multiplied, so the 64-bit product cannot overflow.
    return width > 0 && height > 0 && width <= LOAD_BITMAP_MAX_SIDE && height <= LOAD_BITMAP_MAX_SIDE &&
           width * height <= LOAD_BITMAP_MAX_PIXELS;
}

void decode_fail(DecodedImage& out, ImageLoadStatus status, const char* format, ...) {
    image_destroy(out.image);
    // Cleared because load_decoded takes a null image as the sign of failure and would otherwise
    // return a freed one.
    out.image = nullptr;
    out.status = status;
    std::va_list args;
    va_start(args, format);
    // A longer message is cut to 199 characters and its terminator.
    std::vsnprintf(out.reason, sizeof out.reason, format, args);
    va_end(args);
}

bool decode_size_allowed(DecodedImage& out, const char* format) {
    if (image_size_allowed(out.width, out.height)) return true;
    decode_fail(out, IMAGE_LOAD_SIZE_REFUSED, "%s: a size the loader refuses, %d x %d (each side 1 to %d, at most %lld pixels)",
                format, out.width, out.height, LOAD_BITMAP_MAX_SIDE, static_cast<long long>(LOAD_BITMAP_MAX_PIXELS));
    return false;
}

void decode_fail_no_memory(DecodedImage& out, const char* format) {
    decode_fail(out, IMAGE_LOAD_NO_IMAGE, "%s: no image of %d x %d could be made (out of memory)", format, out.width,
                out.height);
}

namespace {
// The first bytes of the file; false on a read error (errno set).
bool read_signature(int fd, unsigned char (&bytes)[IMAGE_SIGNATURE_BYTES], std::size_t* got) {
    *got = 0;
    // A read may return fewer bytes than asked, so it repeats until 8 are in or the file ends. A
    // 2-byte file holding "BM" gives got = 2, which still matches BMP.
    while (*got < sizeof bytes) {
        // pread leaves the file position alone, so the decoder still starts at byte 0.
        const ssize_t n = ::pread(fd, bytes + *got, sizeof bytes - *got, static_cast<off_t>(*got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        *got += static_cast<std::size_t>(n);
    }
    return true;
}

Image* load_as_bmp(const char* path, ImageLoadReport& r) {
    LoadBitmapReport b{};
    Image* image = load_bitmap_report(path, &b);
    // The cast relies on both enums keeping the same numbers.
    r.status = static_cast<ImageLoadStatus>(b.status);
    r.width = b.width;
    r.height = b.height;
    r.error = b.error;
    r.reason = load_bitmap_reason(b);
    return image;
}

// A PNG or JPEG from the open descriptor, which it takes over.
Image* load_decoded(int fd, ImageFormat format, ImageLoadReport& r) {
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        // Saved before close, which may change errno.
        r.error = errno;
        ::close(fd);
        r.status = IMAGE_LOAD_UNREADABLE;
        r.reason = std::string("cannot be read: ") + std::strerror(r.error);
        return nullptr;
    }
    // Large reads: the decoders ask for a few kilobytes at a time.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    DecodedImage out;
    if (format == IMAGE_FORMAT_PNG) {
        png_decode(file, out);
    } else {
        jpeg_decode(file, out);
    }
    // Closes the descriptor too, since the stream has owned it from fdopen on.
    std::fclose(file);
    r.status = out.status;
    r.width = out.width;
    r.height = out.height;
    if (out.image == nullptr) r.reason = out.reason;
    return out.image;
}
}  // namespace

Image* image_load_report(const char* path, ImageLoadReport* report) {
    ImageLoadReport r;
    Image* image = nullptr;
    RegularFileError why = REGULAR_FILE_OK;
    const int fd = open_regular_file(path, &why, &r.error);
    unsigned char bytes[IMAGE_SIGNATURE_BYTES] = {};
    std::size_t got = 0;
    if (fd < 0) {
        r.status = why == REGULAR_FILE_NOT_REGULAR ? IMAGE_LOAD_NOT_A_FILE
                   : why == REGULAR_FILE_MISSING   ? IMAGE_LOAD_MISSING
                                                   : IMAGE_LOAD_UNREADABLE;
        r.reason = r.status == IMAGE_LOAD_NOT_A_FILE ? "not a regular file"
                   : r.status == IMAGE_LOAD_MISSING  ? "no such file"
                                                     : std::string("cannot be read: ") + std::strerror(r.error);
    } else if (!read_signature(fd, bytes, &got)) {
        r.error = errno;
        ::close(fd);
        r.status = IMAGE_LOAD_UNREADABLE;
        r.reason = std::string("cannot be read: ") + std::strerror(r.error);
    } else {
        r.format = image_format_of(bytes, got);
        // Each case must give up fd exactly once: closed here, or handed to load_decoded.
        switch (r.format) {
            case IMAGE_FORMAT_BMP:
                ::close(fd);
                image = load_as_bmp(path, r);
                break;
            case IMAGE_FORMAT_PNG:
            case IMAGE_FORMAT_JPEG: image = load_decoded(fd, r.format, r); break;
            case IMAGE_FORMAT_UNKNOWN:
                ::close(fd);
                r.status = IMAGE_LOAD_UNKNOWN_FORMAT;
                r.reason = "not a BMP, PNG or JPEG file";
                break;
        }
    }
    // Replaces the whole report, on failure too; r is not used after the move.
    if (report != nullptr) *report = std::move(r);
    return image;
}

Image* image_load(const char* path) { return image_load_report(path, nullptr); }

}  // namespace vrell
