// bmp_fuzz_seeds DIR: writes one small file per decoder path into DIR, the
// fuzzer's starting corpus.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/bmp_writer.h"

namespace {
// Palette, masks, gap and the 40-byte header size keep their defaults; a case that needs others
// sets them on the result.
BmpFile make(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression,
             std::vector<std::uint8_t> data) {
    BmpFile f;
    f.width = w;
    f.height = h;
    f.bit_count = bits;
    f.compression = compression;
    f.data = std::move(data);
    return f;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmp_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<std::uint32_t> gray = {0x000000u, 0x555555u, 0xAAAAAAu, 0xFFFFFFu};
    std::vector<std::pair<std::string, BmpFile>> seeds;

    seeds.push_back({"rgb24", make(3, 2, 24, 0, bmp_rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}))});
    seeds.push_back({"rgb32", make(2, 2, 32, 0, std::vector<std::uint8_t>(16, 0x80))});
    BmpFile p8 = make(3, 2, 8, 0, bmp_rows({{0, 1, 2}, {3, 2, 1}}));
    p8.palette = gray;
    seeds.push_back({"pal8", p8});
    // Five 4-bit pixels, high nibble first: row one reads 0, 1, 2, 3, 3 in three bytes, padded to
    // four.
    BmpFile p4 = make(5, 2, 4, 0, bmp_rows({{0x01, 0x23, 0x30}, {0x32, 0x10, 0x00}}));
    p4.palette = gray;
    seeds.push_back({"pal4", p4});
    BmpFile p1 = make(9, 2, 1, 0, bmp_rows({{0xA5, 0x80}, {0x5A, 0x00}}));
    p1.palette = {0x000000u, 0xFFFFFFu};
    seeds.push_back({"pal1", p1});
    // A run of three 1s, end of line, three literals and a pad byte to make their count even, a
    // move one right and one up, a run of two 0s, end of bitmap.
    BmpFile rle8 = make(4, 3, 8, 1, {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 2, 1, 1, 2, 0, 0, 1});
    rle8.palette = gray;
    seeds.push_back({"rle8", rle8});
    // The run alternates its nibbles, giving 1, 2, 1; the literals 3, 0, 1 take two bytes, so they
    // need no pad byte.
    BmpFile rle4 = make(6, 2, 4, 2, {3, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 1});
    rle4.palette = gray;
    seeds.push_back({"rle4", rle4});
    BmpFile b565 = make(2, 1, 16, 3, {0x00, 0xF8, 0xE0, 0x07});
    b565.masks = {0xF800u, 0x07E0u, 0x001Fu};
    seeds.push_back({"bitfields565", b565});
    seeds.push_back({"rgb555", make(2, 1, 16, 0, {0x00, 0x7C, 0x1F, 0x00})});
    BmpFile v5 = make(2, 1, 32, 3, {1, 2, 3, 4, 5, 6, 7, 8});
    // With a header larger than 40 bytes, bmp_encode puts the masks inside it, from byte 54.
    v5.info_size = 124;
    v5.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    seeds.push_back({"v5_argb", v5});
    BmpFile v4 = make(2, 1, 24, 0, bmp_rows({{1, 2, 3, 4, 5, 6}}));
    v4.info_size = 108;
    seeds.push_back({"v4_rgb24", v4});
    BmpFile alpha = make(1, 1, 32, 6, {1, 2, 3, 4});
    alpha.masks = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    seeds.push_back({"alphabitfields", alpha});
    BmpFile gap = make(2, 1, 24, 0, bmp_rows({{1, 2, 3, 4, 5, 6}}));
    // Moves the pixel data from byte 54 to 60.
    gap.gap = 6;
    seeds.push_back({"gap", gap});
    // A negative height means the top row is stored first.
    BmpFile top_down = make(2, -2, 24, 0, bmp_rows({{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}}));
    seeds.push_back({"top_down", top_down});

    // The first failure ends the run and leaves earlier seeds in place; DIR must already exist, as
    // fopen creates no directories.
    for (const auto& [name, file] : seeds) {
        if (!bmp_write_file(dir + "/" + name + ".bmp", bmp_encode(file))) {
            std::fprintf(stderr, "bmp_fuzz_seeds: cannot write %s/%s.bmp\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
