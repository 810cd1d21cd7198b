#include <vrell/draw/image_save.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <vrell/draw/image_encode_internal.h>
#include <vrell/runtime/error_internal.h>

namespace vrell {

namespace {
using Encoder = bool (*)(std::FILE* file, const Canvas& canvas, std::string* why);

// A new file beside path that no one else has: path.tmp-PID-N, created
// exclusively with the permissions an ordinary new file gets.
int create_beside(const std::string& path, std::string* temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Where the file goes: a symbolic link at path is followed (to its end, as
// writing through it would), so that the link stays and its target is
// replaced; any other path is taken as it is.
std::string destination_of(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

// Encodes the image into a file beside path, flushes it to the disk and
// renames it over path; on any failure the file beside is removed, path is
// left as it was, and runtime_error() says why.
bool save(const Image* image, const char* path, const char* format, Encoder encode) {
    const std::string where = path != nullptr ? path : "";
    const auto fail = [&](const std::string& why) {
        runtime_set_error(std::string("cannot save the ") + format + " file \"" + where + "\": " + why);
        return false;
    };
    if (image == nullptr) return fail("no image");
    if (path == nullptr || path[0] == '\0') return fail("no path");
    const Canvas canvas = image_canvas(const_cast<Image*>(image));
    if (!canvas_holds_32bit_rows(canvas)) return fail("the image has no 32-bit rows");

    const std::string destination = destination_of(where);
    std::string temp;
    const int fd = create_beside(destination, &temp);
    if (fd < 0) return fail(std::string("cannot create ") + temp + ": " + std::strerror(errno));
    // A file that is replaced keeps its permissions.
    struct stat old {};
    if (::stat(destination.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(std::strerror(error));
    }
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    std::string why;
    bool ok = encode(file, canvas, &why);
    if (ok && (std::fflush(file) != 0 || ::fsync(fd) != 0)) {
        why = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), destination.c_str()) != 0) {
        why = std::string("cannot rename ") + temp + " over it: " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(why);
    }
    return true;
}

// ---- BMP --------------------------------------------------------------------

constexpr std::uint32_t BMP_HEADERS = 14 + 108;
constexpr std::uint32_t BMP_BITFIELDS = 3;

void put16(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* at, std::uint32_t v) {
    put16(at, v & 0xFFFFu);
    put16(at + 2, v >> 16);
}

bool bmp_encode(std::FILE* file, const Canvas& canvas, std::string* why) {
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(canvas.width) * 4;
    const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(canvas.height);
    if (BMP_HEADERS + pixel_bytes > 0xFFFFFFFFu) {
        *why = "too large for a BMP file";
        return false;
    }
    unsigned char header[BMP_HEADERS] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<std::uint32_t>(BMP_HEADERS + pixel_bytes));
    put32(header + 10, BMP_HEADERS);
    put32(header + 14, 108);
    put32(header + 18, static_cast<std::uint32_t>(canvas.width));
    put32(header + 22, static_cast<std::uint32_t>(canvas.height));  // positive: bottom row first
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 30, BMP_BITFIELDS);
    put32(header + 34, static_cast<std::uint32_t>(pixel_bytes));
    put32(header + 38, 2835);  // 72 dpi
    put32(header + 42, 2835);
    put32(header + 54, 0x00FF0000u);
    put32(header + 58, 0x0000FF00u);
    put32(header + 62, 0x000000FFu);
    put32(header + 66, 0xFF000000u);
    put32(header + 70, 0x73524742u);  // "sRGB"
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    // A little-endian Color word's bytes are blue, green, red, alpha: the
    // masks above, so each row goes out as it lies in memory.
    const auto* first = reinterpret_cast<const unsigned char*>(canvas.pixels);
    for (std::int64_t y = canvas.height - 1; ok && y >= 0; --y)
        ok = std::fwrite(first + y * canvas.pitch, 1, row_bytes, file) == row_bytes;
    if (!ok) *why = std::strerror(errno);
    return ok;
}
}  // namespace

bool image_save_png(const Image* image, const char* path) { return save(image, path, "PNG", png_encode); }

bool image_save_bmp(const Image* image, const char* path) { return save(image, path, "BMP", bmp_encode); }

}  // namespace vrell
