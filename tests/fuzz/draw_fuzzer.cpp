// Feeds libFuzzer-chosen drawing calls to the public drawing procedures:
// draw_rotozoom, draw_box, draw_line, draw_circle, draw_text and print_text,
// with the sizes, pitches and header layouts of the target and the source,
// positions, scales, angles, opacities, colours and texts all taken from the
// input.
//
// Target and source images live in blocks that end right at a PROT_NONE page
// (and start one page after another), so a write or read past the block
// faults at once. After every call the fuzzer checks that nothing outside the
// target's visible pixels changed (header, row padding, the slack at the end
// of the block) and that the source is untouched. A target header that does
// not describe 32-bit rows of its width (older layout of 1 or 2 bytes per
// pixel, a pitch below 4 x width or negative, a width or height of 0 or less)
// and a current-layout source with such a header must be refused: the whole
// target stays as it was. An opacity outside 1..255 draws nothing.
//
// At exit it prints the slowest single call it made and how long it took.
#include <fuzzer/FuzzedDataProvider.h>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <vrell/draw/print_text.h>
#include <vrell/draw/rotozoom.h>
#include <vrell/runtime/font.h>
#include <vrell/runtime/headless.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/runtime.h>
#include <vrell/runtime/screen.h>

#include "guarded_block.h"
#include "slowest_call.h"

using namespace vrell;

namespace {

[[noreturn]] void fail(const char* what, const char* call) {
    std::fprintf(stderr, "draw_fuzzer: %s after %s\n", what, call);
    std::abort();
}

// An image block as the fuzzer laid it out, and which of its bytes are
// visible pixels (none when the header must be refused).
struct Picture {
    std::unique_ptr<GuardedBlock> block;  // ends right before a guard page
    bool refused = false;
    std::int32_t width = 0;      // visible pixels per row
    std::int32_t height = 0;     // visible rows
    std::size_t first = 0;       // byte offset of pixel (0, 0)
    std::size_t row_bytes = 0;   // from one row to the next
    std::vector<std::uint8_t> original;
    Image* image() const { return reinterpret_cast<Image*>(block->data); }
};

void put32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, 4); }
void put16(std::uint8_t* at, std::uint16_t v) { std::memcpy(at, &v, 2); }

// Fills the block with a pattern from a seed: colours of every alpha, and
// mask-coloured words (with either alpha) that the transparency test meets.
void fill_pattern(GuardedBlock& b, std::uint32_t seed) {
    std::uint32_t s = seed | 1u;
    for (std::size_t i = 0; i + 4 <= b.bytes; i += 4) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        std::uint32_t word = s;
        if ((s >> 28) == 0) word = MASK_COLOR;
        if ((s >> 28) == 1) word = 0x00FF00FFu;
        put32(b.data + i, word);
    }
}

enum Layout { CURRENT, OLD, LYING_OLD_DEPTH, LYING_SHORT_PITCH, LYING_NEGATIVE_PITCH, LYING_NO_SIZE };

// Lays out an image of the given kind. Old-layout sources always have
// 4-byte pixels: their rows are read as 32-bit words whatever the header's
// depth bits say.
Picture make_picture(FuzzedDataProvider& in, bool target, std::int32_t max_side) {
    Picture p;
    const int kinds = target ? 6 : 5;  // a source of the older layout is never refused
    Layout layout = static_cast<Layout>(in.ConsumeIntegralInRange(0, kinds - 1));
    if (!target && layout == LYING_OLD_DEPTH) layout = LYING_NO_SIZE;
    // Mostly honest images; the lies take one value in four.
    if (layout > OLD && in.ConsumeIntegralInRange(0, 3) != 0) layout = CURRENT;
    const std::int32_t w = in.ConsumeIntegralInRange<std::int32_t>(1, max_side);
    const std::int32_t h = in.ConsumeIntegralInRange<std::int32_t>(1, max_side);
    const std::size_t slack = 4 * in.ConsumeIntegralInRange<std::size_t>(0, 5);
    std::size_t size = 0;
    std::int32_t pitch = 0;
    switch (layout) {
        case CURRENT: {
            // Whole words of padding, or a pitch that is not a whole number of
            // words (rows are then whole words apart, rounded down).
            pitch = 4 * w + 4 * in.ConsumeIntegralInRange<std::int32_t>(0, 4) + in.ConsumeIntegralInRange(0, 3);
            size = IMAGE_HEADER_SIZE + static_cast<std::size_t>(h) * static_cast<std::size_t>(pitch);
            p.width = w;
            p.height = h;
            p.first = IMAGE_HEADER_SIZE;
            p.row_bytes = static_cast<std::size_t>(pitch / 4) * 4;
            break;
        }
        case OLD:
        case LYING_OLD_DEPTH: {
            const std::int32_t ow = std::min(w, 8191);
            const std::int32_t bpp = layout == OLD ? 4 : in.ConsumeIntegralInRange(1, 2);
            size = OLD_IMAGE_HEADER_SIZE + static_cast<std::size_t>(ow) * static_cast<std::size_t>(h) * bpp;
            p.width = ow;
            p.height = h;
            p.first = OLD_IMAGE_HEADER_SIZE;
            p.row_bytes = static_cast<std::size_t>(ow) * 4;
            p.refused = layout != OLD;
            pitch = ow * bpp;
            break;
        }
        case LYING_SHORT_PITCH:
            pitch = in.ConsumeIntegralInRange<std::int32_t>(0, 4 * w - 1);
            size = IMAGE_HEADER_SIZE + static_cast<std::size_t>(h) * static_cast<std::size_t>(pitch);
            p.refused = true;
            break;
        case LYING_NEGATIVE_PITCH:
            pitch = in.ConsumeBool() ? std::numeric_limits<std::int32_t>::min()
                                     : in.ConsumeIntegralInRange<std::int32_t>(-4 * w - 64, -1);
            size = IMAGE_HEADER_SIZE;
            p.refused = true;
            break;
        case LYING_NO_SIZE:
            pitch = 4 * w;
            size = IMAGE_HEADER_SIZE;
            p.refused = true;
            break;
    }
    size = (size + slack + 3) / 4 * 4;
    p.block = std::make_unique<GuardedBlock>(size);
    if (p.block->data == nullptr) std::abort();
    fill_pattern(*p.block, in.ConsumeIntegral<std::uint32_t>());
    std::uint8_t* d = p.block->data;
    if (layout == OLD || layout == LYING_OLD_DEPTH) {
        put16(d, static_cast<std::uint16_t>((p.width << 3) | (pitch / p.width)));
        put16(d + 2, static_cast<std::uint16_t>(h));
    } else {
        std::memset(d, 0, IMAGE_HEADER_SIZE);
        std::int32_t width = w, height = h;
        if (layout == LYING_NO_SIZE) {
            const std::int32_t bad[] = {0, -1, std::numeric_limits<std::int32_t>::min()};
            (in.ConsumeBool() ? width : height) = bad[in.ConsumeIntegralInRange(0, 2)];
        }
        put32(d, IMAGE_TYPE);
        put32(d + 4, 4);
        put32(d + 8, static_cast<std::uint32_t>(width));
        put32(d + 12, static_cast<std::uint32_t>(height));
        put32(d + 16, static_cast<std::uint32_t>(pitch));
    }
    if (p.refused) {
        p.width = 0;
        p.height = 0;
    }
    p.original.assign(p.block->data, p.block->data + p.block->bytes);
    return p;
}

// Every byte that is not a visible pixel still holds what it held at first.
void check_outside(const Picture& p, const char* call) {
    const std::uint8_t* now = p.block->data;
    const std::uint8_t* was = p.original.data();
    std::size_t at = 0;
    const std::size_t row_pixels = static_cast<std::size_t>(p.width) * 4;
    for (std::int32_t y = 0; y < p.height; ++y) {
        const std::size_t row = p.first + static_cast<std::size_t>(y) * p.row_bytes;
        if (std::memcmp(now + at, was + at, row - at) != 0) fail("a byte outside the visible pixels changed", call);
        at = row + row_pixels;
    }
    if (std::memcmp(now + at, was + at, p.block->bytes - at) != 0)
        fail("a byte outside the visible pixels changed", call);
}

void check_untouched(const Picture& p, const char* what, const char* call) {
    if (std::memcmp(p.block->data, p.original.data(), p.block->bytes) != 0) fail(what, call);
}

float pick_float(FuzzedDataProvider& in, float lo, float hi) {
    static constexpr float SPECIAL[] = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 0.001f, 0.000999f, 1e-30f,
        std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), 1e30f,
        std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 134217728.0f,
        -134217728.0f, 2147483648.0f, 99999.5f, 100000.0f, -100000.0f, std::numbers::pi_v<float> / 2,
        std::numbers::pi_v<float>, 3 * std::numbers::pi_v<float> / 2, 6.2831853f, -6.2831853f};
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return SPECIAL[in.ConsumeIntegralInRange<std::size_t>(0, std::size(SPECIAL) - 1)];
        case 1: return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
        default: return in.ConsumeFloatingPointInRange(lo, hi);
    }
}

std::int32_t pick_int(FuzzedDataProvider& in, std::int32_t lo, std::int32_t hi) {
    static constexpr std::int32_t SPECIAL[] = {0, -1, 1, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), 99999, 100000,
                                               -100000, 1 << 30, -(1 << 30)};
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: return SPECIAL[in.ConsumeIntegralInRange<std::size_t>(0, std::size(SPECIAL) - 1)];
        case 1: return in.ConsumeIntegral<std::int32_t>();
        default: return in.ConsumeIntegralInRange(lo, hi);
    }
}

std::int32_t pick_opacity(FuzzedDataProvider& in) {
    static constexpr std::int32_t SPECIAL[] = {0, 1, 100, 128, 254, 255, 256, -1,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()};
    if (in.ConsumeBool()) return SPECIAL[in.ConsumeIntegralInRange<std::size_t>(0, std::size(SPECIAL) - 1)];
    return in.ConsumeIntegralInRange(1, 255);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_select();
    if (!runtime_start(0, nullptr)) {
        std::fprintf(stderr, "draw_fuzzer: %s\n", runtime_error());
        std::abort();
    }
    slowest_call_report_at_exit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::int32_t screen_w = in.ConsumeIntegralInRange(1, 200);
    const std::int32_t screen_h = in.ConsumeIntegralInRange(1, 200);
    if (!screen_open(screen_w, screen_h, 32, 0, in.ConsumeBool() ? SCREEN_ALPHA : 0, 0)) std::abort();
    Picture target = make_picture(in, true, 96);
    Picture source = make_picture(in, false, 48);

    const int calls = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < calls && in.remaining_bytes() > 0; ++i) {
        const int what = in.ConsumeIntegralInRange(0, 7);
        // Primitives and draw_text go to the image or to the screen.
        Image* onto = in.ConsumeBool() ? target.image() : nullptr;
        const Color color = in.ConsumeIntegral<std::uint32_t>();
        const char* name = "";
        bool nothing_drawn = false;
        switch (what) {
            case 0:
            case 1: {
                name = "draw_rotozoom";
                const std::int32_t x = pick_int(in, -64, 160), y = pick_int(in, -64, 160);
                const float sx = pick_float(in, 0.0f, 4.0f), sy = pick_float(in, 0.0f, 4.0f);
                const float angle = pick_float(in, -10.0f, 10.0f);
                const std::int32_t transparent = in.ConsumeIntegralInRange(-1, 1);
                const std::int32_t opacity = pick_opacity(in);
                nothing_drawn = opacity < 1 || opacity > 255 || source.refused;
                Image* to = what == 0 ? target.image() : nullptr;
                if (to == nullptr) screen_lock();
                timed_call(name, [&] { draw_rotozoom(to, x, y, source.image(), sx, sy, angle, transparent, opacity); });
                if (to == nullptr) screen_unlock(-1, -1);
                onto = to;
                break;
            }
            case 2: {
                name = "draw_box";
                const float x1 = pick_float(in, -20, 120), y1 = pick_float(in, -20, 120);
                const float x2 = pick_float(in, -20, 120), y2 = pick_float(in, -20, 120);
                const std::int32_t filled = in.ConsumeIntegralInRange(0, 1);
                timed_call(name, [&] { draw_box(onto, x1, y1, x2, y2, color, filled); });
                break;
            }
            case 3: {
                name = "draw_line";
                const float x1 = pick_float(in, -20, 120), y1 = pick_float(in, -20, 120);
                const float x2 = pick_float(in, -20, 120), y2 = pick_float(in, -20, 120);
                timed_call(name, [&] { draw_line(onto, x1, y1, x2, y2, color); });
                break;
            }
            case 4: {
                name = "draw_circle";
                const float cx = pick_float(in, -20, 120), cy = pick_float(in, -20, 120);
                const float r = pick_float(in, -2, 150);
                const std::int32_t filled = in.ConsumeIntegralInRange(0, 1);
                timed_call(name, [&] { draw_circle(onto, cx, cy, r, color, filled); });
                break;
            }
            case 5: {
                name = "draw_text";
                const float x = pick_float(in, -20, 120), y = pick_float(in, -20, 120);
                const std::string text = in.ConsumeRandomLengthString(48);
                const Font* font = in.ConsumeBool() ? &FONT_8X14 : nullptr;
                timed_call(name, [&] {
                    draw_text(onto, text.data(), static_cast<std::int32_t>(text.size()), x, y, color, font);
                });
                break;
            }
            default: {
                name = "print_text";
                onto = nullptr;  // always the screen
                const std::int32_t x = pick_int(in, -20, 220), y = pick_int(in, -20, 220);
                const std::string text = in.ConsumeRandomLengthString(64);
                timed_call(name, [&] { print_text(x, y, text, color); });
                break;
            }
        }
        check_untouched(source, "the source changed", name);
        if (onto == nullptr) continue;
        if (nothing_drawn || target.refused)
            check_untouched(target, "a call that must draw nothing changed the target", name);
        else
            check_outside(target, name);
        // The visible pixels may change; the next check starts from them.
        std::memcpy(target.original.data(), target.block->data, target.block->bytes);
    }
    return 0;
}
