#include <vrell/runtime/bmp.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <vrell/runtime/bmp_internal.h>
#include <vrell/runtime/regular_file_internal.h>

namespace vrell {

namespace {
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

constexpr std::int64_t FILE_HEADER_SIZE = 14;
constexpr std::int32_t MAX_PALETTE_ENTRIES = 256;
// Whole rows are read through a buffer of this size: a 1024-pixel 8-bit file
// then costs 16 reads instead of 256.
constexpr std::size_t READ_BUFFER_BYTES = std::size_t{1} << 16;
// Rows up to this size are read in batches of this many bytes, larger than the
// buffer, so that the C library reads them straight into place.
constexpr std::int64_t ROW_BATCH_BYTES = std::int64_t{1} << 18;
// Run-length data is read no further than this many bytes per pixel and row
// of the picture: the costliest real encoding (a delta and a one-pixel run
// for every second pixel) needs 3 per pixel and 4 per row.
constexpr std::int64_t RLE_BYTES_PER_CELL = 4;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

// One colour channel of a bit-field pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;  // 0: the channel is absent
};

bool channel_from_mask(std::uint32_t mask, int pixel_bits, Channel* channel) {
    *channel = Channel{};
    if (mask == 0) return true;
    if (pixel_bits < 32 && (mask >> pixel_bits) != 0) return false;
    const int shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> shift;
    if ((bits & (bits + 1)) != 0) return false;  // not one run of ones
    *channel = {mask, shift, std::popcount(bits)};
    return true;
}

// The channel of pixel scaled to 0..255: narrow channels are stretched with
// rounding, wide ones keep their top 8 bits.
std::uint32_t channel_value(const Channel& channel, std::uint32_t pixel) {
    if (channel.bits == 0) return 0;  // no mask: the channel is 0
    const std::uint32_t v = (pixel & channel.mask) >> channel.shift;
    if (channel.bits >= 8) return v >> (channel.bits - 8);
    const std::uint32_t max = (1u << channel.bits) - 1;
    return (v * 255 + max / 2) / max;
}

// A sequential reader that knows its position, so that the pixel-data offset
// can be reached from wherever the headers end.
struct Reader {
    std::FILE* file;
    std::int64_t position = 0;

    bool read(void* out, std::size_t count) { return read_some(out, count) == static_cast<std::int64_t>(count); }
    // As many of count bytes as the file still has.
    std::int64_t read_some(void* out, std::size_t count) {
        const std::size_t got = std::fread(out, 1, count, file);
        position += static_cast<std::int64_t>(got);
        return static_cast<std::int64_t>(got);
    }
    // Skipping past the end succeeds; the next read then fails.
    bool skip(std::int64_t count) {
        if (count <= 0) return true;
        if (fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0) {
            position += count;
            return true;
        }
        std::uint8_t sink[4096];
        while (count > 0) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof sink));
            if (!read(sink, chunk)) return false;
            count -= static_cast<std::int64_t>(chunk);
        }
        return true;
    }
    int byte() {
        const int c = std::fgetc(file);
        if (c != EOF) ++position;
        return c;
    }
};

struct Decoder {
    Reader in{nullptr};
    Canvas target{};
    std::int64_t width = 0;   // of the file's picture
    std::int64_t rows = 0;    // of the file's picture
    bool bottom_up = true;
    int bit_count = 0;
    std::uint32_t compression = BI_RGB;
    Color palette[MAX_PALETTE_ENTRIES] = {};
    std::int32_t palette_size = 0;
    Channel red{}, green{}, blue{}, alpha{};
    // For an image whose slots are not set yet: rows filled_from to
    // filled_to - 1 hold MASK_COLOR or what was decoded into them, and the
    // others are filled once decoding stops.
    bool unfilled = false;
    std::int64_t filled_from = 0;
    std::int64_t filled_to = 0;

    void fill_rows(std::int64_t from, std::int64_t to) const {
        const std::int64_t words = target.pitch / 4;
        if (from < to) std::fill(target.pixels + from * words, target.pixels + to * words, MASK_COLOR);
    }
    // Image row y is about to be written, pixels 0 to written - 1 in full. In
    // an unfilled image the rest of its slots are set to MASK_COLOR first,
    // with any rows between it and those filled before, so that the filled
    // rows stay one run.
    void prepare_row(std::int64_t y, std::int64_t written) {
        if (!unfilled || (y >= filled_from && y < filled_to)) return;
        if (filled_from == filled_to) filled_from = filled_to = y;
        if (y < filled_from) {
            fill_rows(y + 1, filled_from);
            filled_from = y;
        } else {
            fill_rows(filled_to, y);
            filled_to = y + 1;
        }
        Color* row = target.pixels + y * (target.pitch / 4);
        std::fill(row + written, row + target.pitch / 4, MASK_COLOR);
    }
    // Fills every row of an unfilled image not filled yet.
    void fill_rest() {
        if (!unfilled) return;
        if (filled_from == filled_to) filled_from = filled_to = 0;
        fill_rows(0, filled_from);
        fill_rows(filled_to, target.height);
        filled_from = 0;
        filled_to = target.height;
    }

    // Writes pixel x of the stored row n (0 = first in the file), clipped.
    void put(std::int64_t x, std::int64_t n, Color color) {
        const std::int64_t y = bottom_up ? rows - 1 - n : n;
        if (x < 0 || x >= target.width || y < 0 || y >= target.height) return;
        target.pixels[y * (target.pitch / 4) + x] = color;
    }
    void put_index(std::int64_t x, std::int64_t n, std::uint32_t index) {
        if (index < static_cast<std::uint32_t>(palette_size)) put(x, n, palette[index]);
    }
    Color field_color(std::uint32_t pixel) const {
        const std::uint32_t a = alpha.bits == 0 ? 0xFFu : channel_value(alpha, pixel);
        return color_argb(a, channel_value(red, pixel), channel_value(green, pixel), channel_value(blue, pixel));
    }
};

// count 8-bit indices, each with an entry, through the palette. Four at a
// time: the loads of one group do not wait for the stores of the last.
void palette_row(const Color* palette, const std::uint8_t* row, std::int64_t count, Color* out) {
    std::int64_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const Color a = palette[row[x]], b = palette[row[x + 1]], c = palette[row[x + 2]], e = palette[row[x + 3]];
        out[x] = a;
        out[x + 1] = b;
        out[x + 2] = c;
        out[x + 3] = e;
    }
    for (; x < count; ++x) out[x] = palette[row[x]];
}

// count pixels of 24 bits (blue, green, red) made opaque. Four pixels are
// the three little-endian words a, b, c holding b0 g0 r0 b1 | g1 r1 b2 g2 |
// r2 b3 g3 r3: three loads instead of twelve.
void bgr_row(const std::uint8_t* row, std::int64_t count, Color* out) {
    constexpr Color OPAQUE = 0xFF000000u;
    std::int64_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const std::uint32_t a = le32(row + 3 * x), b = le32(row + 3 * x + 4), c = le32(row + 3 * x + 8);
        out[x] = OPAQUE | (a & 0xFFFFFFu);
        out[x + 1] = OPAQUE | (a >> 24) | ((b & 0xFFFFu) << 8);
        out[x + 2] = OPAQUE | (b >> 16) | ((c & 0xFFu) << 16);
        out[x + 3] = OPAQUE | (c >> 8);
    }
    for (; x < count; ++x) out[x] = color_argb(0xFF, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// One stored row, count pixels (no more than the image is wide), into its
// image row; a row outside the image is dropped.
void decode_row(Decoder& d, const std::uint8_t* row, std::int64_t count, std::int64_t n) {
    const std::int64_t y = d.bottom_up ? d.rows - 1 - n : n;
    if (y < 0 || y >= d.target.height) return;
    Color* out = d.target.pixels + y * (d.target.pitch / 4);
    const auto index = [&](std::int64_t x, std::uint32_t i) {
        if (i < static_cast<std::uint32_t>(d.palette_size)) out[x] = d.palette[i];
    };
    // With an entry for every index the bits can hold, no index needs a check.
    const bool full_palette = d.bit_count <= 8 && d.palette_size >= (1 << d.bit_count);
    const bool indices_in_palette =
        full_palette || (d.bit_count == 8 && *std::max_element(row, row + count) < d.palette_size);
    // Then, as with direct colours, every pixel up to count is written.
    d.prepare_row(y, d.bit_count > 8 || indices_in_palette ? count : 0);
    switch (d.bit_count) {
        case 1:
            for (std::int64_t x = 0; x < count; ++x) index(x, (row[x >> 3] >> (7 - (x & 7))) & 1u);
            break;
        case 4:
            for (std::int64_t x = 0; x < count; ++x) index(x, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu);
            break;
        case 8:
            if (indices_in_palette) {
                palette_row(d.palette, row, count, out);
            } else {
                for (std::int64_t x = 0; x < count; ++x) index(x, row[x]);
            }
            break;
        case 16:
            for (std::int64_t x = 0; x < count; ++x) out[x] = d.field_color(le16(row + 2 * x));
            break;
        case 24:
            bgr_row(row, count, out);
            break;
        default:
            if (d.compression == BI_RGB) {
                for (std::int64_t x = 0; x < count; ++x) out[x] = le32(row + 4 * x);  // fourth byte is the alpha
            } else {
                for (std::int64_t x = 0; x < count; ++x) out[x] = d.field_color(le32(row + 4 * x));
            }
            break;
    }
}

BmpStatus decode_rows(Decoder& d) {
    const std::int64_t stride = (d.width * d.bit_count + 31) / 32 * 4;
    // Only the pixels that land in the image are read; the rest of a row is
    // skipped, so a row far wider than the image costs no memory.
    const std::int64_t count = std::min<std::int64_t>(d.width, d.target.width);
    const std::int64_t needed = (count * d.bit_count + 7) / 8;
    std::vector<std::uint8_t> row(stride <= ROW_BATCH_BYTES ? 0 : static_cast<std::size_t>(needed));
    std::int64_t first = 0;
    std::int64_t last = d.rows;
    if (d.bottom_up) {
        // Rows above the image are dropped; skip them in one go.
        first = std::max<std::int64_t>(0, d.rows - d.target.height);
        if (first > 0 && (first > INT64_MAX / stride || !d.in.skip(first * stride))) return BMP_TRUNCATED;
    } else {
        last = std::min<std::int64_t>(d.rows, d.target.height);
    }
    if (stride <= ROW_BATCH_BYTES) {
        // Rows of ordinary widths are read many at a time, straight from the
        // file into one buffer. A row counts as read once its pixel bytes are
        // there, as below.
        const std::int64_t batch = ROW_BATCH_BYTES / stride;
        const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[static_cast<std::size_t>(batch * stride)]);
        for (std::int64_t n = first; n < last; n += batch) {
            const std::int64_t k = std::min(batch, last - n);
            const std::int64_t got = d.in.read_some(rows.get(), static_cast<std::size_t>(k * stride));
            for (std::int64_t i = 0; i < k; ++i) {
                if (i * stride + needed > got) return BMP_TRUNCATED;
                decode_row(d, rows.get() + i * stride, count, n + i);
            }
        }
        return BMP_OK;
    }
    for (std::int64_t n = first; n < last; ++n) {
        if (!d.in.read(row.data(), row.size())) return BMP_TRUNCATED;
        decode_row(d, row.data(), count, n);
        d.in.skip(stride - needed);
    }
    return BMP_OK;
}

// Run-length data, 8 or 4 bits per index. Rows follow one another from the
// bottom; pixels past the end of a row are dropped.
BmpStatus decode_rle(Decoder& d) {
    d.fill_rest();  // runs and deltas may leave any pixel unwritten
    const bool four = d.compression == BI_RLE4;
    std::int64_t x = 0;
    std::int64_t n = 0;
    std::uint8_t literal[256];  // 255 indices and a pad byte
    // The work is bounded by the picture, not by the file: data that would
    // run on past what any encoder writes for this size is refused.
    const std::int64_t cells = std::min((d.width + 1) * (d.rows + 1), INT64_MAX / (2 * RLE_BYTES_PER_CELL));
    const std::int64_t limit = d.in.position + RLE_BYTES_PER_CELL * cells;
    for (;;) {
        if (d.in.position > limit) return BMP_BAD_DATA;
        const int count = d.in.byte();
        const int value = d.in.byte();
        if (value == EOF) return BMP_TRUNCATED;
        if (count > 0 || value >= 3) {
            if (n >= d.rows) return BMP_BAD_DATA;  // pixels above the top row
        }
        if (count > 0) {
            const std::uint32_t high = static_cast<std::uint32_t>(value) >> 4;
            const std::uint32_t low = static_cast<std::uint32_t>(value) & 0xFu;
            for (int i = 0; i < count && x < d.width; ++i, ++x) {
                const std::uint32_t index = !four ? static_cast<std::uint32_t>(value) : (i & 1) ? low : high;
                d.put_index(x, n, index);
            }
        } else if (value == 0) {  // end of line
            x = 0;
            ++n;
            if (n >= d.rows) return BMP_OK;  // the last row is done: nothing after it is read
        } else if (value == 1) {  // end of bitmap
            return BMP_OK;
        } else if (value == 2) {  // delta: move right and up
            const int dx = d.in.byte();
            const int dy = d.in.byte();
            if (dy == EOF) return BMP_TRUNCATED;
            x += dx;
            n += dy;
            if (x > d.width || n > d.rows) return BMP_BAD_DATA;
        } else {  // absolute run of `value` indices, padded to 16 bits
            const std::size_t bytes = four ? (static_cast<std::size_t>(value) + 1) / 2 : static_cast<std::size_t>(value);
            if (!d.in.read(literal, bytes + (bytes & 1))) return BMP_TRUNCATED;
            for (int i = 0; i < value && x < d.width; ++i, ++x) {
                const std::uint32_t index = !four ? literal[i] : (i & 1) ? literal[i / 2] & 0xFu : literal[i / 2] >> 4u;
                d.put_index(x, n, index);
            }
        }
    }
}

bool bit_count_fits(std::uint32_t compression, int bit_count, bool bottom_up) {
    switch (compression) {
        case BI_RGB:
            return bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 16 || bit_count == 24 ||
                   bit_count == 32;
        case BI_RLE8: return bit_count == 8 && bottom_up;
        case BI_RLE4: return bit_count == 4 && bottom_up;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS: return bit_count == 16 || bit_count == 32;
        default: return false;
    }
}

bool set_channels(Decoder& d, const std::uint32_t masks[4]) {
    if (!channel_from_mask(masks[0], d.bit_count, &d.red) || !channel_from_mask(masks[1], d.bit_count, &d.green) ||
        !channel_from_mask(masks[2], d.bit_count, &d.blue) || !channel_from_mask(masks[3], d.bit_count, &d.alpha))
        return false;
    const std::uint32_t r = masks[0], g = masks[1], b = masks[2], a = masks[3];
    if ((r | g | b) == 0) return false;
    return ((r & g) | (r & b) | (g & b) | (a & (r | g | b))) == 0;
}

// The same test as every other 32-bit writer: a header whose rows are too
// short for its width (or negative) would send the rows past the block.
bool image_writable(Image* image) {
    return image != nullptr && image->type == IMAGE_TYPE && image->bpp == 4 &&
           canvas_holds_32bit_rows(image_canvas(image));
}

BmpStatus decode_file(const char* path, Decoder& d) {
    RegularFileError why = REGULAR_FILE_OK;
    const int fd = open_regular_file(path, &why, nullptr);
    if (fd < 0) return why == REGULAR_FILE_NOT_REGULAR ? BMP_NOT_A_FILE : BMP_CANNOT_OPEN;
    File file(fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return BMP_CANNOT_OPEN;
    }
    std::setvbuf(file.get(), nullptr, _IOFBF, READ_BUFFER_BYTES);

    d.in.file = file.get();
    // File header and the info header's size, then the rest of the info header.
    std::uint8_t header[FILE_HEADER_SIZE + 124] = {};
    if (!d.in.read(header, 18) || header[0] != 'B' || header[1] != 'M') return BMP_NOT_BMP;
    const std::uint32_t info_size = le32(header + 14);
    if (info_size != 40 && info_size != 52 && info_size != 56 && info_size != 108 && info_size != 124)
        return BMP_NOT_BMP;
    if (!d.in.read(header + 18, info_size - 4)) return BMP_NOT_BMP;

    const std::uint32_t data_offset = le32(header + 10);
    const std::int32_t width = static_cast<std::int32_t>(le32(header + 18));
    const std::int32_t height = static_cast<std::int32_t>(le32(header + 22));
    d.bit_count = static_cast<int>(le16(header + 28));
    d.compression = le32(header + 30);
    if (width <= 0 || height == 0) return BMP_UNSUPPORTED;
    d.width = width;
    d.bottom_up = height > 0;
    d.rows = height > 0 ? std::int64_t{height} : -std::int64_t{height};
    if (!bit_count_fits(d.compression, d.bit_count, d.bottom_up)) return BMP_UNSUPPORTED;

    std::uint32_t masks[4] = {0x7C00u, 0x03E0u, 0x001Fu, 0};  // 16-bit without bit fields: 5-5-5
    if (d.compression == BI_BITFIELDS || d.compression == BI_ALPHABITFIELDS) {
        if (info_size == 40) {
            // The masks follow the header: three, or four with alpha.
            const std::size_t count = d.compression == BI_ALPHABITFIELDS ? 4 : 3;
            std::uint8_t bytes[16] = {};
            if (!d.in.read(bytes, count * 4)) return BMP_TRUNCATED;
            for (std::size_t i = 0; i < 4; ++i) masks[i] = i < count ? le32(bytes + 4 * i) : 0;
        } else {
            for (std::size_t i = 0; i < 4; ++i) masks[i] = (i < 3 || info_size >= 56) ? le32(header + 54 + 4 * i) : 0;
        }
        if (!set_channels(d, masks)) return BMP_UNSUPPORTED;
    } else if (d.bit_count == 16) {
        set_channels(d, masks);
    }

    // An offset inside the headers reads as "no palette, rows right here".
    const std::int64_t gap = static_cast<std::int64_t>(data_offset) - d.in.position;
    if (d.bit_count <= 8 && gap >= 4) {
        d.palette_size = static_cast<std::int32_t>(std::min<std::int64_t>(gap / 4, MAX_PALETTE_ENTRIES));
        std::uint8_t entries[MAX_PALETTE_ENTRIES * 4];
        if (!d.in.read(entries, static_cast<std::size_t>(d.palette_size) * 4)) return BMP_TRUNCATED;
        for (std::int32_t i = 0; i < d.palette_size; ++i)
            d.palette[i] = color_argb(0xFF, entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]);
    }
    if (!d.in.skip(static_cast<std::int64_t>(data_offset) - d.in.position)) return BMP_TRUNCATED;

    if (d.compression == BI_RLE8 || d.compression == BI_RLE4) return decode_rle(d);
    return decode_rows(d);
}
}  // namespace

BmpStatus bmp_load_into(const char* path, Image* image) {
    if (path == nullptr) return BMP_CANNOT_OPEN;
    if (!image_writable(image)) return BMP_NO_IMAGE;
    Decoder d;
    d.target = image_canvas(image);
    return decode_file(path, d);
}

BmpStatus bmp_load_into_unfilled(const char* path, Image* image) {
    if (!image_writable(image)) return BMP_NO_IMAGE;
    Decoder d;
    d.target = image_canvas(image);
    d.unfilled = true;
    const BmpStatus status = path == nullptr ? BMP_CANNOT_OPEN : decode_file(path, d);
    d.fill_rest();
    return status;
}

}  // namespace vrell
