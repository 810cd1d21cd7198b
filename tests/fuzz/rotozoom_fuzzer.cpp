// Differential fuzzing of the blitter: libFuzzer picks every argument of one
// draw_rotozoom call (sizes, padding, layout, position, scales and angle as
// raw float bits, key, opacity) and the pixels; the call is drawn by the
// plain path, by every vector path the CPU has, and as a batch on three
// threads, and every word of the target block must agree. Any difference
// aborts with the case. A shape byte can key the source outside a centred
// box or ellipse, as sprites are, so that the vector paths leave out the
// keyed ends of spans.
//
// Input: 27 bytes of arguments, then pixel bytes (cycled; none: a pattern).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vrell/draw/rotozoom.h>
#include <vrell/draw/rotozoom_internal.h>

using namespace vrell;

namespace {

constexpr std::size_t ARGUMENT_BYTES = 27;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint32_t bytes(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at) v |= static_cast<std::uint32_t>(at < size ? data[at] : 0) << (8 * i);
        return v;
    }
    float real() {
        const std::uint32_t bits = bytes(4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// An image block: the header (either layout) and its pixel words.
std::vector<std::uint32_t> make_block(std::int32_t w, std::int32_t h, std::int32_t pitch_words, bool old_layout,
                                      const std::uint8_t* pixels, std::size_t pixel_bytes, std::uint32_t salt) {
    const std::size_t header_words = old_layout ? 1 : 8;
    std::vector<std::uint32_t> block(header_words + static_cast<std::size_t>(h) * pitch_words);
    if (old_layout) {
        block[0] = (static_cast<std::uint32_t>(w) << 3) | 4u | (static_cast<std::uint32_t>(h) << 16);
    } else {
        Image header{};
        header.type = IMAGE_TYPE;
        header.bpp = 4;
        header.width = w;
        header.height = h;
        header.pitch = pitch_words * 4;
        std::memcpy(block.data(), &header, sizeof header);
    }
    std::uint32_t x = salt * 2654435761u + 1;
    for (std::size_t i = header_words; i < block.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        std::uint32_t word = x;
        if (pixel_bytes >= 4) std::memcpy(&word, pixels + (4 * i + salt) % (pixel_bytes - 3), 4);
        // Keep some texels on the mask colour and some alphas at 0 and 255.
        switch (x >> 29) {
            case 0: word = MASK_COLOR; break;
            case 1: word |= 0xFF000000u; break;
            case 2: word &= 0x00FFFFFFu; break;
            default: break;
        }
        block[i] = word;
    }
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::int32_t target_w = 1 + static_cast<std::int32_t>(in.bytes(1) % 160);
    const std::int32_t target_h = 1 + static_cast<std::int32_t>(in.bytes(1) % 160);
    const std::int32_t target_pad = static_cast<std::int32_t>(in.bytes(1) % 8);
    const std::int32_t source_w = 1 + static_cast<std::int32_t>(in.bytes(1) % 96);
    const std::int32_t source_h = 1 + static_cast<std::int32_t>(in.bytes(1) % 96);
    const std::uint32_t flags = in.bytes(1);
    const bool old_layout = flags & 1;
    const std::int32_t source_pad = old_layout ? 0 : static_cast<std::int32_t>((flags >> 1) % 8);
    const std::int32_t transparent = (flags & 16) ? -1 : 0;
    const auto x = static_cast<std::int16_t>(in.bytes(2));
    const auto y = static_cast<std::int16_t>(in.bytes(2));
    const float scale_x = in.real();
    const float scale_y = (flags & 32) ? scale_x : in.real();
    const float angle = in.real();
    std::int32_t opacity = static_cast<std::int32_t>(in.bytes(1));
    if (flags & 64) opacity = 255;
    if ((flags & 128) && opacity == 0) opacity = 256;
    const std::uint32_t shape = in.bytes(1);
    in.at = ARGUMENT_BYTES;
    const std::uint8_t* pixels = size > ARGUMENT_BYTES ? data + ARGUMENT_BYTES : nullptr;
    const std::size_t pixel_bytes = size > ARGUMENT_BYTES ? size - ARGUMENT_BYTES : 0;

    std::vector<std::uint32_t> source =
        make_block(source_w, source_h, source_w + source_pad, old_layout, pixels, pixel_bytes, 1);
    const std::vector<std::uint32_t> target =
        make_block(target_w, target_h, target_w + target_pad, false, pixels, pixel_bytes, 2);
    if (shape & 128) {
        // Keyed outside a box or an ellipse of (1 to 8) / 8 of each half side.
        const double rx = ((shape & 7) + 1) / 16.0 * source_w, ry = (((shape >> 3) & 7) + 1) / 16.0 * source_h;
        const std::size_t header_words = old_layout ? 1 : 8;
        for (std::int32_t ty = 0; ty < source_h; ++ty)
            for (std::int32_t tx = 0; tx < source_w; ++tx) {
                const double dx = (tx + 0.5 - source_w / 2.0) / rx, dy = (ty + 0.5 - source_h / 2.0) / ry;
                const bool inside = (shape & 64) ? dx * dx + dy * dy <= 1.0 : dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
                if (!inside)
                    source[header_words + static_cast<std::size_t>(ty) * (source_w + source_pad) + tx] =
                        (tx + ty) & 1 ? MASK_COLOR : MASK_COLOR & 0x00FFFFFFu;
            }
    }
    const Image* src = reinterpret_cast<const Image*>(source.data());

    rotozoom_use_path(RotozoomPath::scalar);
    std::vector<std::uint32_t> plain = target;
    draw_rotozoom(reinterpret_cast<Image*>(plain.data()), x, y, src, scale_x, scale_y, angle, transparent, opacity);

    const auto check = [&](const std::vector<std::uint32_t>& got, const char* what) {
        for (std::size_t i = 0; i < plain.size(); ++i)
            if (got[i] != plain[i]) {
                std::fprintf(stderr,
                             "rotozoom_fuzzer: %s differs from the plain path at word %zu (%08x, plain %08x): target "
                             "%dx%d+%d source %dx%d+%d%s at (%d, %d) scale %a %a angle %a key %d opacity %d\n",
                             what, i, got[i], plain[i], target_w, target_h, target_pad, source_w, source_h, source_pad,
                             old_layout ? " old" : "", x, y, static_cast<double>(scale_x),
                             static_cast<double>(scale_y), static_cast<double>(angle), transparent, opacity);
                std::abort();
            }
    };
    for (const RotozoomPath p : {RotozoomPath::sse4, RotozoomPath::avx2, RotozoomPath::avx512}) {
        if (rotozoom_rows(p) == nullptr) continue;
        rotozoom_use_path(p);
        std::vector<std::uint32_t> fast = target;
        draw_rotozoom(reinterpret_cast<Image*>(fast.data()), x, y, src, scale_x, scale_y, angle, transparent, opacity);
        check(fast, rotozoom_path_name(p));
    }
    // The same call three times in a batch on three threads, against three
    // calls in a row on the plain path.
    for (int i = 0; i < 2; ++i)
        draw_rotozoom(reinterpret_cast<Image*>(plain.data()), x, y, src, scale_x, scale_y, angle, transparent, opacity);
    rotozoom_set_threads(3);
    std::vector<std::uint32_t> banded = target;
    const RotozoomCall call{x, y, src, scale_x, scale_y, angle, transparent, opacity};
    const RotozoomCall calls[3] = {call, call, call};
    draw_rotozoom_batch(reinterpret_cast<Image*>(banded.data()), calls);
    check(banded, "the batch");
    return 0;
}
