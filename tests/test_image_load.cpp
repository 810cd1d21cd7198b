// image_load: BMP, PNG and JPEG told apart by signature; every PNG colour type
// and bit depth; files from other encoders; broken files and the loader's
// limits; load_bitmap's report on a PNG or JPEG.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <vrell/draw/image_load.h>
#include <vrell/draw/load_bitmap.h>
#include <vrell/runtime/image.h>
#include "tests/bmp_writer.h"
#include "tests/png_writer_libpng.h"

#include <zlib.h>

using namespace vrell;

namespace {
// Ends in a slash, so file names are appended directly. VRELL_SOURCE_DIR has to be defined by the
// build.
const std::string FIXTURES = std::string(VRELL_SOURCE_DIR) + "/tests/fixtures/images/";

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "vrell-image-load-" + name; }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector
// rather than an error.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixels of a loaded image, row by row, or empty for no image.
std::vector<Color> pixels_of(Image* image) {
    // Takes ownership: the image is destroyed here, so callers must read whatever else they need
    // from it first.
    std::vector<Color> out;
    if (image == nullptr) return out;
    for (std::int32_t y = 0; y < image->height; ++y)
        for (std::int32_t x = 0; x < image->width; ++x) out.push_back(image_pixel(image, x, y));
    image_destroy(image);
    return out;
}

// What one load gave. With no image the sizes stay 0 and the pixels stay empty, while the report
// still says why.
struct Loaded {
    ImageLoadReport report;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Color> pixels;
};

// Loads through image_load_report and checks the row padding on the way. The size and padding are
// read before pixels_of, which frees the image.
Loaded load(const std::string& path) {
    Loaded l;
    Image* image = image_load_report(path.c_str(), &l.report);
    if (image != nullptr) {
        l.width = image->width;
        l.height = image->height;
        // Row padding holds MASK_COLOR, as in every new image.
        for (std::int32_t y = 0; y < image->height; ++y)
            for (std::int32_t x = image->width; x < image->pitch / 4; ++x)
                EXPECT_EQ(image_pixels(image)[y * (image->pitch / 4) + x], MASK_COLOR) << path;
    }
    l.pixels = pixels_of(image);
    return l;
}

// Writes the bytes as they are, whatever their format, then loads them from disk. The file is
// removed before returning, so the same name can serve for many calls.
Loaded load_bytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const std::string path = temp_path(name);
    EXPECT_TRUE(bmp_write_file(path, bytes));
    Loaded l = load(path);
    std::filesystem::remove(path);
    return l;
}

// ---- PNG: every colour type and depth, written by libpng ---------------------

struct PngCase {
    const char* name;
    int color_type;
    int bit_depth;
    // Whether the picture carries a tRNS chunk: alpha values for the first palette entries, or one
    // transparent colour for grey and RGB.
    bool trns;
};
// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

// Eleven pixels take 11, 22 or 44 bits at depths 1, 2 and 4, so rows end inside a byte. Both sides
// are longer than the 8 x 8 tile of Adam7 interlacing.
constexpr std::int32_t W = 11;
constexpr std::int32_t H = 9;

// Sample values that reach each depth's top and, at 16 bits, differ in the
// low byte from a rounding of the high one.
std::uint16_t sample(int depth, std::int32_t x, std::int32_t y, int channel) {
    const std::uint32_t top = (1u << depth) - 1;
    // The unsigned product wraps and is then shifted, which scatters neighbouring positions. The
    // result is the same on every run, so the expected pixels can be worked out again from it.
    const std::uint32_t v = static_cast<std::uint32_t>(x * 7 + y * 13 + channel * 5) * 2654435761u >> 7;
    // The low byte is at least 0xC0, so dropping it and rounding give different results: 0x12C0
    // must become 0x12, where rounding would give 0x13.
    if (depth == 16) return static_cast<std::uint16_t>((v & 0xFF00u) | 0xC0u | (v & 0x3Fu));
    // Pixel (0, 0) takes the top value in every channel, so full white or the last palette index
    // is sure to occur. The others stay within 0..top.
    return static_cast<std::uint16_t>((x + y == 0) ? top : v % (top + 1));
}

// An 8-bit value from a sample: depths below 8 scale to 0..255, 16 keeps its
// high byte.
std::uint32_t to8(std::uint16_t v, int depth) {
    if (depth == 16) return v >> 8;
    // Scales so that the top sample becomes 255: at depth 2, sample 1 gives 255 / 3 = 85, and at
    // depth 4, sample 7 gives 7 * 255 / 15 = 119. Depth 8 is unchanged.
    return v * 255u / ((1u << depth) - 1);
}

class PngKinds : public testing::TestWithParam<PngCase> {};
// Each case is written twice, plain and interlaced. The expected pixels are worked out from the
// samples and never from the decoder, and both files must give the same ones.
TEST_P(PngKinds, EveryPixelAsItsSamplesSay) {
    const PngCase& c = GetParam();
    for (const bool interlaced : {false, true}) {
        PngPicture p;
        p.width = W;
        p.height = H;
        p.color_type = c.color_type;
        p.bit_depth = c.bit_depth;
        p.interlaced = interlaced;
        const int channels = png_channels(c.color_type);
        // Samples are stored row by row with the channels side by side, so channel ch of pixel (x,
        // y) sits at (y * W + x) * channels + ch. The expected pixels below rely on this order.
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x)
                for (int ch = 0; ch < channels; ++ch) p.samples.push_back(sample(c.bit_depth, x, y, ch));
        if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
            // The palette has 2^depth entries, so each sample is a valid index. The products wrap
            // to a byte in the larger palettes.
            for (int i = 0; i < (1 << c.bit_depth); ++i)
                p.palette.push_back({static_cast<png_byte>(i * 3 + 1), static_cast<png_byte>(255 - i),
                                     static_cast<png_byte>(i * 7)});
            // At depth 2 these four values cover the whole palette, and at depths 4 and 8 they
            // cover just its start.
            if (c.trns) p.trns = {0, 17, 128, 254};  // the entries after these stay opaque
        } else if (c.trns) {
            // The colour of pixel (0, 0), full width: at 16 bits the pixels that
            // share only its high bytes stay opaque.
            for (int ch = 0; ch < channels; ++ch) p.trns.push_back(sample(c.bit_depth, 0, 0, ch));
        }
        const std::string path = temp_path(std::string(c.name) + (interlaced ? "-adam7.png" : ".png"));
        ASSERT_TRUE(png_write_picture(path, p));

        std::vector<Color> want;
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x) {
                const std::uint16_t* s = &p.samples[static_cast<std::size_t>((y * W + x) * channels)];
                std::uint32_t r, g, b, a = 255;
                // Palette samples are indices and not grey levels, so this case must be tested
                // before the channel count.
                if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
                    const png_color e = p.palette[s[0]];
                    r = e.red, g = e.green, b = e.blue;
                    // Without a tRNS chunk the list is empty, so the alpha stays 255 for each
                    // entry.
                    if (s[0] < p.trns.size()) a = p.trns[s[0]];
                } else if (channels <= 2) {
                    r = g = b = to8(s[0], c.bit_depth);
                    if (channels == 2) a = to8(s[1], c.bit_depth);
                    // The raw sample is compared, not its 8-bit form. At 16 bits two samples can
                    // share a high byte, and just the exact match is transparent.
                    if (c.trns && s[0] == p.trns[0]) a = 0;
                } else {
                    r = to8(s[0], c.bit_depth), g = to8(s[1], c.bit_depth), b = to8(s[2], c.bit_depth);
                    if (channels == 4) a = to8(s[3], c.bit_depth);
                    // All three channels have to match for the pixel to be transparent.
                    if (c.trns && s[0] == p.trns[0] && s[1] == p.trns[1] && s[2] == p.trns[2]) a = 0;
                }
                want.push_back(color_argb(a, r, g, b));
            }
        const Loaded got = load(path);
        EXPECT_EQ(got.report.status, IMAGE_LOAD_OK) << got.report.reason;
        EXPECT_EQ(got.report.format, IMAGE_FORMAT_PNG);
        EXPECT_EQ(got.width, W);
        EXPECT_EQ(got.height, H);
        EXPECT_EQ(got.pixels, want) << (interlaced ? "interlaced" : "not interlaced");
        std::filesystem::remove(path);
    }
}
// The lambda at the end makes the case names part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, PngKinds,
    testing::Values(PngCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, false}, PngCase{"grey2_trns", PNG_COLOR_TYPE_GRAY, 2, true},
                    PngCase{"grey4", PNG_COLOR_TYPE_GRAY, 4, false}, PngCase{"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, true},
                    PngCase{"grey16_trns", PNG_COLOR_TYPE_GRAY, 16, true},
                    PngCase{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
                    PngCase{"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
                    PngCase{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},
                    PngCase{"palette2_trns", PNG_COLOR_TYPE_PALETTE, 2, true},
                    PngCase{"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, true},
                    PngCase{"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, true},
                    PngCase{"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, true}, PngCase{"rgb16_trns", PNG_COLOR_TYPE_RGB, 16, true},
                    PngCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
                    PngCase{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files from other encoders ----------------------------------------------

Color src_pixel(std::int32_t x, std::int32_t y, bool alpha) {
    // These formulas describe the pixels stored in the fixture files, so changing them means
    // making the fixtures again. With alpha, pixel (1, 2) has alpha ALPHAS[3] = 64, red 36, green
    // 85 and blue 31.
    static constexpr std::uint32_t ALPHAS[7] = {255, 0, 128, 64, 200, 1, 254};
    return color_argb(alpha ? ALPHAS[(x + y) % 7] : 255, (x * 29 + 7) % 256, (y * 37 + 11) % 256,
                      (x * y * 13 + 5) % 256);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. They reach
// PALETTE because it is static.
std::vector<Color> picture(std::int32_t w, std::int32_t h, Color (*pixel)(std::int32_t, std::int32_t)) {
    std::vector<Color> out;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) out.push_back(pixel(x, y));
    return out;
}

// A binary PPM or PGM (maxval 255) as opaque pixels.
std::vector<Color> pnm_pixels(const std::string& path, std::int32_t* w, std::int32_t* h) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    // The header is copied into a string because sscanf needs a terminating zero, which the file's
    // bytes do not have.
    std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32));
    int maxval = 0;
    char kind = 0;
    int consumed = 0;
    // %n stores how many characters were read up to the end of maxval. It is not a converted value
    // and does not count in sscanf's result.
    std::sscanf(head.c_str(), "P%c %d %d %d%n", &kind, w, h, &maxval, &consumed);
    // Exactly one whitespace byte follows maxval, and then the pixels start. For "P6\n24
    // 16\n255\n" consumed is 12, so they start at 13.
    const std::size_t at = static_cast<std::size_t>(consumed) + 1;
    const int channels = kind == '6' ? 3 : 1;
    std::vector<Color> out;
    for (std::size_t i = 0; i < static_cast<std::size_t>(*w * *h); ++i) {
        const std::uint8_t* p = &bytes[at + i * channels];
        out.push_back(channels == 3 ? color_argb(255, p[0], p[1], p[2]) : color_argb(255, p[0], p[0], p[0]));
    }
    return out;
}

TEST(ImageLoadFixtures, PngFilesGiveTheirSourcePixels) {
    // ImageMagick writes the wholly transparent blue entry as transparent black.
    static constexpr Color PALETTE[5] = {0xFFFF0000u, 0x8000FF00u, 0x00000000u, 0x4D0A141Eu, 0xFFC86432u};
    struct Case {
        const char* file;
        std::vector<Color> want;
    };
    // The plain and interlaced files share one expected picture, and the 16-bit file must come
    // back as the 8-bit values of src_pixel.
    const Case cases[] = {
        {"png_rgba.png", picture(9, 7, [](std::int32_t x, std::int32_t y) { return src_pixel(x, y, true); })},
        {"png_interlaced.png", picture(9, 7, [](std::int32_t x, std::int32_t y) { return src_pixel(x, y, true); })},
        {"png_rgb16.png", picture(9, 7, [](std::int32_t x, std::int32_t y) { return src_pixel(x, y, false); })},
            {"png_palette_trns.png", picture(9, 7, [](std::int32_t x, std::int32_t y) { return PALETTE[(x + 2 * y) % 5]; })},
        {"png_grey.png", picture(9, 7, [](std::int32_t x, std::int32_t y) {
             // The sum wraps at 256: (2, 1) gives 79, while (8, 6) gives 350 % 256 = 94.
             const std::uint32_t v = static_cast<std::uint32_t>(x * 31 + y * 17) % 256;
             return color_argb(255, v, v, v);
         })},
    };
    for (const Case& c : cases) {
        const Loaded got = load(FIXTURES + c.file);
        EXPECT_EQ(got.report.status, IMAGE_LOAD_OK) << c.file << ": " << got.report.reason;
        EXPECT_EQ(got.pixels, c.want) << c.file;
    }
}

TEST(ImageLoadFixtures, JpegFilesGiveWhatDjpegGives) {
    for (const char* name : {"jpeg_baseline", "jpeg_progressive", "jpeg_grey"}) {
        const std::string stem = FIXTURES + name;
        std::int32_t w = 0, h = 0;
        // The reference is a decoded PPM, or a PGM for the grey picture, which pnm_pixels spreads
        // over three equal channels.
        const std::vector<Color> want = pnm_pixels(stem + (std::string(name) == "jpeg_grey" ? ".pgm" : ".ppm"), &w, &h);
        const Loaded got = load(stem + ".jpg");
        EXPECT_EQ(got.report.status, IMAGE_LOAD_OK) << name << ": " << got.report.reason;
        EXPECT_EQ(got.report.format, IMAGE_FORMAT_JPEG) << name;
        EXPECT_EQ(got.width, 24) << name;
        EXPECT_EQ(got.height, 16) << name;
        // No tolerance is allowed, so a decoder that rounds or upsamples chroma differently from
        // the one behind the reference files fails here.
        EXPECT_EQ(got.pixels, want) << name;
    }
}

TEST(ImageLoadFixtures, CmykJpegIsRefusedWithAReason) {
    const Loaded got = load(FIXTURES + "jpeg_cmyk.jpg");
    EXPECT_TRUE(got.pixels.empty());
    EXPECT_EQ(got.report.status, IMAGE_LOAD_BAD_DATA);
    // The whole text is compared, so rewording the loader's message means changing this line too.
    EXPECT_EQ(got.report.reason, "JPEG: CMYK pictures are not read");
}

// ---- broken files -----------------------------------------------------------

// Every cut of a file short of its end, and flipped bytes in its compressed
// data, give no image and a reason naming the format: never a partial one.
TEST(ImageLoadBroken, TruncatedAndCorruptFilesGiveNoImage) {
    for (const char* file : {"png_rgba.png", "png_interlaced.png", "jpeg_baseline.jpg", "jpeg_progressive.jpg"}) {
        const std::vector<std::uint8_t> whole = read_file(FIXTURES + file);
        // 0x89 is the first byte of the PNG signature. The other files in the list are JPEG.
        const std::string format = whole[0] == 0x89 ? "PNG: " : "JPEG: ";
        // Cuts start at 8, the length of the PNG signature, so the format can still be recognised.
        // The first 64 bytes are cut at each position and the rest at every seventh, which keeps
        // the number of loads down.
        for (std::size_t cut = 8; cut < whole.size(); cut += (cut < 64 ? 1 : 7)) {
            const Loaded got = load_bytes({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)}, "cut");
            EXPECT_TRUE(got.pixels.empty()) << file << " cut at " << cut;
            EXPECT_EQ(got.report.status, IMAGE_LOAD_BAD_DATA) << file << " cut at " << cut;
            // rfind with position 0 can match only at the start, so this checks that the reason
            // begins with the format's name.
            EXPECT_EQ(got.report.reason.rfind(format, 0), 0u) << got.report.reason;
        }
    }
    // PNG: a byte of the compressed data changed breaks the chunk's CRC.
    std::vector<std::uint8_t> png = read_file(FIXTURES + "png_rgba.png");
    // IEND takes the last 12 bytes and the IDAT checksum the 4 before it, so this byte is the
    // sixth from the end of the data. Flipping one bit is sure to change it.
    png[png.size() - 12 - 10] ^= 0x40;  // inside the IDAT chunk before IEND
    Loaded got = load_bytes(png, "crc.png");
    EXPECT_TRUE(got.pixels.empty());
    EXPECT_NE(got.report.reason.find("CRC"), std::string::npos) << got.report.reason;
    // JPEG: garbage in the entropy-coded data of the last scan.
    std::vector<std::uint8_t> jpeg = read_file(FIXTURES + "jpeg_baseline.jpg");
    // Overwrites 40 bytes and leaves the last 20 alone, so the file keeps its length and its
    // ending. A lone 0xFF in scan data must be followed by a zero byte or a marker, which this run
    // breaks.
    for (std::size_t i = jpeg.size() - 60; i < jpeg.size() - 20; ++i) jpeg[i] = 0xFF;
    got = load_bytes(jpeg, "garbage.jpg");
    EXPECT_TRUE(got.pixels.empty());
    EXPECT_EQ(got.report.status, IMAGE_LOAD_BAD_DATA) << got.report.reason;
}

// Sizes beyond the caps are refused from the header alone, with the size.
TEST(ImageLoadBroken, RefusedSizesAreReportedBeforeAnyPixel) {
    // The grey fixture's IHDR rewritten to 40000 x 2, its CRC made anew.
    std::vector<std::uint8_t> png = read_file(FIXTURES + "png_grey.png");
    const auto put_be32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // After the 8-byte signature, the chunk length and the type, the width stands at byte 16 and
    // the height at 20.
    put_be32(16, 40000);
    put_be32(20, 2);
    // The checksum covers the 4 type bytes and the 13 data bytes, from 12 to 28, and is stored at
    // 29. With a stale one the file could be refused as damaged instead of for its size.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    put_be32(29, crc);
    Loaded got = load_bytes(png, "wide.png");
    EXPECT_EQ(got.report.status, IMAGE_LOAD_SIZE_REFUSED) << got.report.reason;
    EXPECT_EQ(got.report.width, 40000);
    EXPECT_EQ(got.report.height, 2);

    // SOF0 of the baseline fixture: height at +5, width at +7, big-endian.
    std::vector<std::uint8_t> jpeg = read_file(FIXTURES + "jpeg_baseline.jpg");
    // The search starts after the two SOI bytes, and its bound keeps i + 8 inside the file. Only
    // the first match is changed.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xFD, jpeg[i + 6] = 0xE8;  // 65000 rows
            jpeg[i + 7] = 0x0F, jpeg[i + 8] = 0xA0;  // 4000 columns
            break;
        }
    // 4000 x 65000 pixels take 1,040,000,000 bytes, which is below the 2^31 - 1 limit on image
    // blocks, so the refusal has to come from the loader's own cap.
    got = load_bytes(jpeg, "tall.jpg");
    EXPECT_EQ(got.report.status, IMAGE_LOAD_SIZE_REFUSED) << got.report.reason;
    EXPECT_EQ(got.report.width, 4000);
    EXPECT_EQ(got.report.height, 65000);
}

TEST(ImageLoadBroken, FilesThatAreNoPictureOrNoFile) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ImageLoadStatus status;
    };
    // A recognised signature with nothing after it is bad data, while bytes that match no
    // signature, or no bytes, are an unknown format.
    const Case cases[] = {
        {"empty", {}, IMAGE_LOAD_UNKNOWN_FORMAT},
        {"text", {'h', 'e', 'l', 'l', 'o'}, IMAGE_LOAD_UNKNOWN_FORMAT},
        {"png signature only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, IMAGE_LOAD_BAD_DATA},
        {"jpeg SOI only", {0xFF, 0xD8, 0xFF}, IMAGE_LOAD_BAD_DATA},
    };
    for (const Case& c : cases) {
        const Loaded got = load_bytes(c.bytes, "odd");
        EXPECT_TRUE(got.pixels.empty()) << c.name;
        EXPECT_EQ(got.report.status, c.status) << c.name;
        EXPECT_FALSE(got.report.reason.empty()) << c.name;
    }
    EXPECT_EQ(load(temp_path("does-not-exist.png")).report.status, IMAGE_LOAD_MISSING);
    // A folder is told apart from a missing file.
    EXPECT_EQ(load(::testing::TempDir()).report.status, IMAGE_LOAD_NOT_A_FILE);
    ImageLoadReport report;
    // A null path counts as a missing file, and the report is still filled in.
    EXPECT_EQ(image_load_report(nullptr, &report), nullptr);
    EXPECT_EQ(report.status, IMAGE_LOAD_MISSING);
    EXPECT_EQ(image_load(nullptr), nullptr);
}

// ---- BMP through image_load, and load_bitmap on the other formats -----------

TEST(ImageLoadBmp, TheImageLoadBitmapMakes) {
    BmpFile good;
    good.width = 2;
    // BMP stores blue first, so these two pixels are red and then green.
    good.data = bmp_rows({{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}});
    BmpFile undecoded = good;
    undecoded.bit_count = 16;  // refused by the decoder: load_bitmap gives MASK_COLOR
    BmpFile top_down = good;
    // A negative height is how BMP marks rows stored from the top down.
    top_down.height = -1;
    // Nothing is expected in absolute terms: image_load has to agree with load_bitmap on pixels,
    // status and reason for each file. Where load_bitmap gives no image, both lists are empty.
    for (const BmpFile* f : {&good, &undecoded, &top_down}) {
        const std::string path = temp_path("through.bmp");
        ASSERT_TRUE(bmp_write_file(path, bmp_encode(*f)));
        LoadBitmapReport bitmap{};
        const std::vector<Color> want = pixels_of(load_bitmap_report(path.c_str(), &bitmap));
        const Loaded got = load(path);
        EXPECT_EQ(got.pixels, want);
        EXPECT_EQ(got.report.format, IMAGE_FORMAT_BMP);
        // The two statuses are different enum types compared by number, so the values used here
        // must stay equal in both.
        EXPECT_EQ(static_cast<int>(got.report.status), static_cast<int>(bitmap.status));
        EXPECT_EQ(got.report.reason, load_bitmap_reason(bitmap));
        std::filesystem::remove(path);
    }
}

TEST(ImageLoadBmp, LoadBitmapSaysAPngOrJpegIsNotABmp) {
    for (const auto& [file, text] : {std::pair{"png_rgba.png", "not a BMP file (PNG)"},
                                     std::pair{"jpeg_progressive.jpg", "not a BMP file (JPEG)"}}) {
        LoadBitmapReport report{};
        EXPECT_EQ(load_bitmap_report((FIXTURES + file).c_str(), &report), nullptr) << file;
        // The status is the same for both files. Just the reason text names the format that was
        // found.
        EXPECT_EQ(report.status, LOAD_BITMAP_NOT_BMP) << file;
        EXPECT_EQ(load_bitmap_reason(report), text);
    }
}

}  // namespace
