// Image files and 1:1 draws beside the libraries a user would otherwise
// pick, all in one binary and one run:
//   load/FORMAT/SIDE  decoding a SIDE x SIDE PNG (RGBA, 8 bits, written by
//                     image_save_png) or JPEG (quality 90, 4:2:0, written
//                     by libjpeg) from a file in the page cache to 32-bit
//                     pixels: image_load, SDL2_image's IMG_Load, stb_image's
//                     stbi_load (four channels asked for);
//   draw/CASE         a 256 x 256 sprite onto an opaque 1024 x 768 picture,
//                     at 12 places a frame: draw_image keyed at opacity 255,
//                     draw_image at opacity 128, draw_image_alpha at opacity
//                     255 and 128; SDL_BlitSurface with the same colour key,
//                     surface alpha or per-pixel blending; pixman's
//                     pixman_image_composite OVER of the sprite as
//                     premultiplied a8r8g8b8 (keyed texels clear), with a
//                     solid mask for opacity 128.
// At the end the run prints each peer's time as a multiple of ours.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <pixman.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/median_times.h"
#include <vrell/draw/draw_image.h>
#include <vrell/draw/image_load.h>
#include <vrell/draw/image_save.h>
#include <vrell/runtime/image.h>

using namespace vrell;

namespace {

// Prefers /dev/shm, which Linux keeps in memory, so a disk stays out of the load times. The
// process id in the name keeps two runs at once apart; main makes the folder and removes it at the
// end.
std::string temp_dir() {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/vrell-bench-image-" + std::to_string(getpid());
}

// A photo-like picture: smooth gradients, a few shapes and some noise, so
// that neither format compresses it to nothing; alpha varies in bands.
Image* picture(std::int32_t side) {
    Image* image = image_create(side, side);
    std::uint32_t noise = 1;
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
            // A linear congruential generator that wraps at 32 bits. It starts at 1 for each
            // picture, so each run decodes the same pixels. The noise comes from bits 16 to 19,
            // since the lowest bits of such a generator repeat after a few steps.
            noise = noise * 1103515245u + 12345u;
            const std::uint32_t n = (noise >> 16) & 15;
            // The mask makes sums past 255 wrap: in the last column of a 1024 picture the gradient
            // gives 254, and noise of 15 makes 269, stored as 13.
            const std::uint32_t r = (x * 255 / side + n) & 255;
            const std::uint32_t g = (y * 255 / side + ((x / 64 + y / 64) % 2) * 40 + n) & 255;
            const std::uint32_t b = ((x + y) * 127 / side + n) & 255;
            // Bands of 32 columns repeat every 128: columns 0 to 31 opaque, 32 to 63 clear, 64 to
            // 127 rising from 0 in the top row to 254 in the bottom one at side 1024.
            const std::uint32_t a = ((x / 32) % 4 == 0) ? 255 : ((x / 32) % 4 == 1 ? 0 : (y * 255 / side));
            image_pixel(image, x, y) = color_argb(a, r, g, b);
        }
    return image;
}

// False means that the file could not be opened or closed. An error inside libjpeg doesn't come
// back here: its standard handler prints a message and ends the process.
bool write_jpeg(const Image* image, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Has to be in place before jpeg_create_compress, which already reports its own errors through
    // it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image->width);
    info.image_height = static_cast<JDIMENSION>(image->height);
    info.input_components = 4;
    // Blue first in memory is how a 0xAARRGGBB pixel lies on a little-endian machine. The fourth
    // byte is skipped, as JPEG holds no alpha.
    info.in_color_space = JCS_EXT_BGRA;
    // Reads in_color_space, so that must be set first. The defaults also bring the 4:2:0 chroma
    // sampling and a quality of their own, which is why the quality is set afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, though compressing only reads the row. The pitch counts
        // bytes, so it is added after the cast to a byte pointer. jpeg_write_scanlines moves
        // next_scanline on, which ends the loop.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<Color*>(image_pixels(image))) +
                       static_cast<std::size_t>(info.next_scanline) * image->pitch;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffered bytes may reach the file only here, so a full disk can show up as late as this
    // close.
    return std::fclose(file) == 0;
}

// ---- loading ------------------------------------------------------------------

std::map<std::string, std::string> files;  // "png/1024" -> path

// Throws std::out_of_range for an unknown key. The keys come from this same map in main, and the
// lookup falls inside the timed loop of all three loaders alike.
const std::string& file_for(const std::string& key) { return files.at(key); }

// Allocating and freeing the picture are timed together with the decoding, here and in both peers.
// After SkipWithError the function must leave the loop itself.
void load_vrell(benchmark::State& state, const std::string& key) {
    for (auto _ : state) {
        Image* image = image_load(file_for(key).c_str());
        if (image == nullptr) {
            state.SkipWithError("no image");
            return;
        }
        benchmark::DoNotOptimize(image_pixels(image)[0]);
        image_destroy(image);
    }
}

void load_sdl2_image(benchmark::State& state, const std::string& key) {
    for (auto _ : state) {
        SDL_Surface* surface = IMG_Load(file_for(key).c_str());
        if (surface == nullptr) {
            state.SkipWithError(IMG_GetError());
            return;
        }
        benchmark::DoNotOptimize(surface->pixels);
        SDL_FreeSurface(surface);
    }
}

void load_stb_image(benchmark::State& state, const std::string& key) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The 4 asks for RGBA whatever the file holds, so a JPEG gains an alpha of 255; n still
        // receives the file's own channel count.
        unsigned char* pixels = stbi_load(file_for(key).c_str(), &w, &h, &n, 4);
        if (pixels == nullptr) {
            state.SkipWithError(stbi_failure_reason());
            return;
        }
        benchmark::DoNotOptimize(pixels[0]);
        stbi_image_free(pixels);
    }
}

// ---- drawing ------------------------------------------------------------------

constexpr std::int32_t TARGET_W = 1024;
constexpr std::int32_t TARGET_H = 768;
constexpr std::int32_t SPRITE = 256;
constexpr int PLACES = 12;

struct Place {
    std::int32_t x, y;
};
std::vector<Place> places() {
    std::vector<Place> out;
    // The formula allows x from -32 to 799 and y from -32 to 543, up to 32 pixels over an edge.
    // With 12 places, two are clipped: i = 0 at (-32, -32), and i = 9 at (77, -5), from 1773 % 832
    // = 109 and 1179 % 576 = 27. The others fit whole.
    for (int i = 0; i < PLACES; ++i) out.push_back({(i * 197) % (TARGET_W - SPRITE + 64) - 32, (i * 131) % (TARGET_H - SPRITE + 64) - 32});
    return out;
}

// The sprite: a disc of opaque colour with a soft rim, clear outside (the
// mask colour there, for the keyed draws).
struct Sprite {
    Image* image = nullptr;        // alpha per texel, keyed texels MASK_COLOR
    // Both vectors hold the texels row by row without padding, texel (x, y) at y * SPRITE + x, so
    // one index means the same texel in each.
    std::vector<std::uint32_t> premultiplied;  // for pixman
    std::vector<std::uint32_t> keyed_opaque;   // MASK_COLOR outside, opaque inside (SDL colour key, pixman x8r8g8b8)
};

Sprite make_sprite() {
    Sprite s;
    s.image = image_create(SPRITE, SPRITE);
    for (std::int32_t y = 0; y < SPRITE; ++y)
        for (std::int32_t x = 0; x < SPRITE; ++x) {
            // The centre lies between texels 127 and 128, which makes the disc symmetric in the
            // 256 x 256 square.
            const double dx = x - 127.5, dy = y - 127.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Opaque up to radius 100, then falling linearly to 0 at 128: at r = 114 it is 14 *
            // 255 / 28 = 127.5, cut to 127. Just inside 128 the cut gives 0, and those texels
            // count as clear too.
            const std::uint32_t a = r < 100 ? 255 : r < 128 ? static_cast<std::uint32_t>((128 - r) * 255 / 28) : 0;
            const Color c = color_argb(a, (x * 3) & 255, (y * 5) & 255, ((x + y) * 2) & 255);
            image_pixel(s.image, x, y) = a == 0 ? MASK_COLOR : c;
            // Adding 127 rounds to the nearest value: 200 at alpha 127 gives 25527 / 255 = 100,
            // where plain division gives 99. A channel of 255 comes out as exactly a, so no
            // channel exceeds its alpha, as premultiplied pixels require.
            const auto pre = [&](std::uint32_t v) { return (v * a + 127) / 255; };
            s.premultiplied.push_back(a == 0 ? 0 : color_argb(a, pre(color_red(c)), pre(color_green(c)), pre(color_blue(c))));
            // Rim texels become fully opaque here, so the keyed draws see a hard-edged disc where
            // the alpha draws see a soft one.
            s.keyed_opaque.push_back(a == 0 ? MASK_COLOR : (c | 0xFF000000u));
        }
    return s;
}

// Built on the first call and then shared. Each draw benchmark calls it before its timed loop, so
// building the sprite is not measured.
Sprite& sprite() {
    static Sprite s = make_sprite();
    return s;
}

struct Target {
    Image* image;
    Target() : image(image_create(TARGET_W, TARGET_H)) {
        Color* p = image_pixels(image);
        // Walks the picture as one run of pixels, which relies on rows without padding. Writing
        // every pixel also brings the memory in before timing starts.
        for (std::int32_t i = 0; i < TARGET_W * TARGET_H; ++i) p[i] = 0xFF336699u;
    }
    ~Target() { image_destroy(image); }
};

// case: 0 keyed 255, 1 keyed 128, 2 alpha 255, 3 alpha 128
void draw_vrell(benchmark::State& state, int kind) {
    Target t;
    const auto at = places();
    Image* s = sprite().image;
    // The keyed draws take the opaque, keyed form, as SDL's colour key does.
    Image* keyed = image_create(SPRITE, SPRITE);
    // One copy for the whole sprite, which relies on the new image having a pitch of SPRITE * 4
    // bytes.
    std::memcpy(image_pixels(keyed), sprite().keyed_opaque.data(), sprite().keyed_opaque.size() * 4);
    for (auto _ : state) {
        for (const Place& p : at) {
            switch (kind) {
                case 0: draw_image(t.image, p.x, p.y, keyed, 1, 255); break;
                case 1: draw_image(t.image, p.x, p.y, keyed, 1, 128); break;
                case 2: draw_image_alpha(t.image, p.x, p.y, s, 255); break;
                default: draw_image_alpha(t.image, p.x, p.y, s, 128); break;
            }
        }
        // Makes the compiler treat the pixels as read by someone, so the draws cannot be dropped.
        // The target is not cleared between iterations; each draws over the last.
        benchmark::ClobberMemory();
    }
    image_destroy(keyed);
}

void draw_sdl(benchmark::State& state, int kind) {
    Target t;
    // Borrows the target's pixels instead of copying them, so the surface must be freed before t
    // goes out of scope. The source surface below depends on the vector pixels in the same way.
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(image_pixels(t.image), TARGET_W, TARGET_H, 32, t.image->pitch,
                                                          SDL_PIXELFORMAT_ARGB8888);
    const bool alpha = kind >= 2;
    std::vector<std::uint32_t> pixels(SPRITE * SPRITE);
    std::memcpy(pixels.data(), alpha ? image_pixels(sprite().image) : sprite().keyed_opaque.data(), pixels.size() * 4);
    // The keyed form goes in as XRGB, where SDL ignores the top byte; the alpha form needs ARGB
    // for its per-texel alpha.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), SPRITE, SPRITE, 32, SPRITE * 4,
                                                          alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888);
    if (alpha) {
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    } else {
        SDL_SetColorKey(src, SDL_TRUE, MASK_COLOR & 0x00FFFFFFu);
        // At opacity 255 the texels that pass the key are plainly copied. At 128 blending has to
        // be on, or the alpha modulation set below would not mix in the target.
        SDL_SetSurfaceBlendMode(src, kind == 1 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    }
    if (kind == 1 || kind == 3) SDL_SetSurfaceAlphaMod(src, 128);
    const auto at = places();
    for (auto _ : state) {
        for (const Place& p : at) {
            // Made anew for each draw because SDL_BlitSurface writes the clipped rectangle back
            // into it.
            SDL_Rect r{p.x, p.y, SPRITE, SPRITE};
            SDL_BlitSurface(src, nullptr, dst, &r);
        }
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void draw_pixman(benchmark::State& state, int kind) {
    Target t;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, TARGET_W, TARGET_H,
                                                   reinterpret_cast<std::uint32_t*>(image_pixels(t.image)), t.image->pitch);
    // Keyed: clear where the key is, opaque elsewhere; alpha: premultiplied.
    std::vector<std::uint32_t> pixels = sprite().premultiplied;
    // The keyed texels need no multiplication: those inside the disc have alpha 255, for which the
    // premultiplied colour is the colour itself.
    if (kind < 2)
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = sprite().keyed_opaque[i] == MASK_COLOR ? 0 : sprite().keyed_opaque[i];
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, SPRITE, SPRITE, pixels.data(), SPRITE * 4);
    // pixman colours have 16 bits a channel: 128 * 257 = 0x8080 is the same fraction of full as
    // 128 is of 255. Only the alpha of the mask counts. At opacity 255 there is no mask, which
    // spares pixman that multiplication.
    pixman_color_t half{0, 0, 0, 0x8080};
    pixman_image_t* mask = (kind == 1 || kind == 3) ? pixman_image_create_solid_fill(&half) : nullptr;
    const auto at = places();
    for (auto _ : state) {
        for (const Place& p : at)
            pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, p.x, p.y, SPRITE, SPRITE);
        benchmark::ClobberMemory();
    }
    if (mask != nullptr) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Prints each peer's time as a multiple of ours, by workload.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Results arrive benchmark by benchmark, so they are gathered here and compared in Finalize,
    // once both sides of each ratio are there.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) runs_.take(run, run.run_name.str());
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("each peer's time as a multiple of ours (above 1: ours is faster)\n");
        for (const auto& [name, t] : runs_.times) {
            // The last slash parts workload from library: load/png/1024/stb_image gives
            // load/png/1024 and stb_image, and our time is then looked up as load/png/1024/vrell.
            // If a filter left ours out, the peer gets no line.
            const std::size_t slash = name.rfind('/');
            const std::string workload = name.substr(0, slash);
            const std::string who = name.substr(slash + 1);
            if (who == "vrell") continue;
            const auto ours = runs_.times.find(workload + "/vrell");
            if (ours == runs_.times.end()) continue;
            std::printf("  %-22s %-11s %9.3f ms vs %9.3f ms  %5.2f x\n", workload.c_str(), who.c_str(), t, ours->second,
                        t / ours->second);
        }
    }

private:
    MedianTimes runs_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string dir = temp_dir();
    std::string command = "mkdir -p '" + dir + "'";
    if (std::system(command.c_str()) != 0) return 1;
    // The files must exist before the registration below, which walks the map they are entered in.
    for (const std::int32_t side : {1024, 4096}) {
        Image* image = picture(side);
        const std::string png = dir + "/p" + std::to_string(side) + ".png";
        const std::string jpg = dir + "/p" + std::to_string(side) + ".jpg";
        if (!image_save_png(image, png.c_str()) || !write_jpeg(image, jpg)) {
            std::fprintf(stderr, "bench_image: cannot write the test pictures in %s\n", dir.c_str());
            return 1;
        }
        image_destroy(image);
        files["png/" + std::to_string(side)] = png;
        files["jpeg/" + std::to_string(side)] = jpg;
    }
    for (const auto& [key, path] : files) {
        benchmark::RegisterBenchmark(("load/" + key + "/vrell").c_str(), load_vrell, key)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load/" + key + "/sdl2_image").c_str(), load_sdl2_image, key)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load/" + key + "/stb_image").c_str(), load_stb_image, key)->Unit(benchmark::kMillisecond);
    }
    const char* kinds[] = {"draw/keyed_255", "draw/keyed_128", "draw/alpha_255", "draw/alpha_128"};
    // The index into kinds is also the kind passed to the draw functions, so the order of the
    // names must match their cases.
    for (int kind = 0; kind < 4; ++kind) {
        const std::string k = kinds[kind];
        benchmark::RegisterBenchmark((k + "/vrell").c_str(), draw_vrell, kind)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((k + "/sdl").c_str(), draw_sdl, kind)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((k + "/pixman").c_str(), draw_pixman, kind)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Only after the run, since the loaders open the files again in every iteration. A failed
    // removal makes the exit code 1.
    command = "rm -rf '" + dir + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
