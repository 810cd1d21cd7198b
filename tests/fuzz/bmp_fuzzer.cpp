// Feeds arbitrary bytes to load_bitmap through a file on the headless back
// end, as a user's file would reach it. Every image that comes back is
// checked against the size at offsets 18 and 22 and freed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vrell/draw/load_bitmap.h>
#include <vrell/runtime/bmp.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

#include "slowest_call.h"

using namespace vrell;

namespace {
std::string input_path;

std::int32_t le32_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (at + i < size) v |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_select();
    if (!runtime_start(0, nullptr) || !screen_open(16, 16, 32, 0, 0, 0)) {
        std::fprintf(stderr, "bmp_fuzzer: %s\n", runtime_error());
        std::abort();
    }
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    slowest_call_report_at_exit();
    input_path = std::string(dir) + "/vrell-bmp-fuzz-" + std::to_string(getpid()) + ".bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Sizes up to the loader's limit are legal but slow to fill; keep each run
    // small so that the time goes into the decoder.
    const std::int64_t width = le32_at(data, size, 18);
    const std::int64_t height = le32_at(data, size, 22);
    if (width > 0 && height > 0 && width * height > (std::int64_t{1} << 20)) return -1;

    std::FILE* file = std::fopen(input_path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    Image* image = nullptr;
    timed_call("load_bitmap", [&] { image = load_bitmap(input_path.c_str()); });
    if (image != nullptr) {
        if (image->width != width || image->height != height) std::abort();
        // load_bitmap decodes into memory it does not fill first; every slot,
        // row padding included, must match a decode into a filled image.
        Image* filled = image_create(image->width, image->height);
        if (filled == nullptr) std::abort();
        bmp_load_into(input_path.c_str(), filled);
        const std::size_t bytes = static_cast<std::size_t>(image->height) * static_cast<std::size_t>(image->pitch);
        if (std::memcmp(image_pixels(image), image_pixels(filled), bytes) != 0) std::abort();
        image_destroy(filled);
        image_destroy(image);
    }
    std::remove(input_path.c_str());
    return 0;
}
