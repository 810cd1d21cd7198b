// The glyph drawing's vector rows against its plain rows: seeded random texts
// (every byte value), in both fonts, at positions inside and across every
// border of padded targets, in opaque and translucent colours; every pixel
// slot of the target must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless_screen.h"
#include "rotozoom_images.h"
#include "rotozoom_random.h"
#include <vrell/runtime/font.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/text_internal.h>

using namespace vrell;

namespace {

struct TextCase {
    std::int32_t w, h;
    std::string text;
    float x, y;
    Color colour;
    const Font* font;
};

// Both the text and the position cover edge cases. The clamp with std::max keeps the range valid
// on targets narrower or lower than 8 pixels: a width of 5 gives 0 to 0 instead of 0 to -3.
TextCase random_text(Random& r) {
    TextCase k;
    k.w = r.range(1, 120);
    k.h = r.range(1, 60);
    const int length = r.range(1, 24);
    for (int i = 0; i < length; ++i) k.text.push_back(static_cast<char>(r.range(0, 255)));
    k.x = static_cast<float>(r.chance(60) ? r.range(0, std::max(0, k.w - 8)) : r.range(-40, k.w + 8));
    k.y = static_cast<float>(r.chance(60) ? r.range(0, std::max(0, k.h - 8)) : r.range(-16, k.h + 4));
    k.colour = static_cast<Color>(r.next());
    // Sets alpha to 255, so 0x40123456 becomes 0xFF123456; otherwise the random alpha stays and
    // the text is usually translucent.
    if (r.chance(60)) k.colour |= 0xFF000000u;
    k.font = r.chance(70) ? &FONT_8X8 : &FONT_8X14;
    return k;
}

// The same fill seed gives the same background, so two results for one case can differ only
// through the drawing. The row switch keeps its setting after the return.
std::vector<Color> draw(const TextCase& k, std::uint64_t fill, bool vectors) {
    Random r{fill};
    ImagePtr target = make_image(k.w, k.h, 0);
    Color* slots = image_pixels(target.get());
    // Counts slots by pitch, not width, so row padding gets noise too and a write past the right
    // edge shows up.
    for (std::int32_t i = 0; i < k.h * (target->pitch / 4); ++i) slots[i] = static_cast<Color>(r.next());
    glyph_rows_use_vectors(vectors);
    // The length is passed because the text may contain zero bytes.
    draw_text(target.get(), k.text.data(), static_cast<std::int32_t>(k.text.size()), k.x, k.y, k.colour, k.font);
    return image_slots(target.get());
}

TEST(GlyphRows, VectorRowsDrawWhatThePlainRowsDraw) {
    HeadlessScreen screen;
    if (!glyph_rows_use_vectors(true)) GTEST_SKIP() << "this CPU has no vector rows";
    Random r{0x6179F};
    int changed = 0;
    for (int i = 0; i < 3000; ++i) {
        const TextCase k = random_text(r);
        const std::uint64_t fill = r.next();
        const std::vector<Color> plain = draw(k, fill, false);
        const std::vector<Color> fast = draw(k, fill, true);
        ASSERT_EQ(plain, fast) << "case " << i << ": " << k.w << "x" << k.h << " at (" << k.x << ", " << k.y
                               << ") colour " << std::hex << k.colour << " font height " << std::dec << k.font->height;
        // An empty text leaves just the background, so this counts the cases whose text changed at
        // least one slot. Without it, texts landing wholly outside their targets would let the
        // comparison pass while testing nothing.
        changed += plain != draw(TextCase{k.w, k.h, "", k.x, k.y, k.colour, k.font}, fill, false);
    }
    // The last draw of the loop selected plain rows; later tests in this process get the vector
    // rows back.
    glyph_rows_use_vectors(true);
    EXPECT_GT(changed, 1500);
}

}  // namespace
