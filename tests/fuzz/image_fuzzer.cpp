// Feeds arbitrary bytes to image_load through a file, as a user's file would
// reach it: BMP, PNG and JPEG alike, chosen by the signature. No screen is
// open. Every image that comes back matches its report, is saved as PNG and
// BMP and read back word for word, and is freed; a load that gives no image
// gives a reason.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vrell/draw/image_load.h>
#include <vrell/draw/image_save.h>

#include "slowest_call.h"

using namespace vrell;

namespace {
std::string input_path;
std::string png_path;
std::string bmp_path;

std::uint32_t be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
std::int64_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                     static_cast<std::uint32_t>(p[3]) << 24);
}

// The picture size the header claims, as far as it can be told cheaply (0
// when it cannot): sizes up to the loader's caps are legal but slow to fill,
// so inputs claiming more than a megapixel are skipped.
std::int64_t claimed_pixels(const std::uint8_t* data, std::size_t size) {
    // Each side taken to at most 2^31, so that no product overflows.
    const auto side = [](std::uint32_t v) { return std::int64_t{std::min<std::uint32_t>(v, 1u << 31)}; };
    if (size >= 24 && data[0] == 0x89 && data[1] == 'P') return side(be32(data + 16)) * side(be32(data + 20));
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') return le32(data + 18) * le32(data + 22);
    std::int64_t most = 0;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8)
        for (std::size_t i = 2; i + 9 <= size; ++i)
            if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
                data[i + 1] != 0xC8 && data[i + 1] != 0xCC)
                most = std::max<std::int64_t>(most, std::int64_t{be16(data + i + 5)} * be16(data + i + 7));
    return most;
}

bool same_words(const Image* a, const Image* b) {
    if (b == nullptr || a->width != b->width || a->height != b->height) return false;
    for (std::int32_t y = 0; y < a->height; ++y)
        if (std::memcmp(image_pixels(a) + y * (a->pitch / 4), image_pixels(b) + y * (b->pitch / 4),
                        static_cast<std::size_t>(a->width) * 4) != 0)
            return false;
    return true;
}

void check_round_trip(const Image* image, const std::string& path, bool (*save)(const Image*, const char*)) {
    if (!save(image, path.c_str())) std::abort();
    Image* back = image_load(path.c_str());
    if (!same_words(image, back)) std::abort();
    image_destroy(back);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    slowest_call_report_at_exit();
    const std::string stem = std::string(dir) + "/vrell-image-fuzz-" + std::to_string(getpid());
    input_path = stem + ".in";
    png_path = stem + ".png";
    bmp_path = stem + ".bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (claimed_pixels(data, size) > (std::int64_t{1} << 20)) return -1;
    std::FILE* file = std::fopen(input_path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    ImageLoadReport report;
    Image* image = nullptr;
    timed_call("image_load", [&] { image = image_load_report(input_path.c_str(), &report); });
    if (image == nullptr) {
        if (report.status == IMAGE_LOAD_OK || report.reason.empty()) std::abort();
    } else {
        if (report.status != IMAGE_LOAD_OK || image->width != report.width || image->height != report.height)
            std::abort();
        check_round_trip(image, png_path, image_save_png);
        check_round_trip(image, bmp_path, image_save_bmp);
        image_destroy(image);
    }
    std::remove(input_path.c_str());
    return 0;
}
