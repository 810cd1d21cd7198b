// make_sprite OUT.bmp: writes the demo's sprite, a 128 x 128 24-bit BMP of a
// glowing orb with curved rays on the transparent magenta background.
//
// The rays alternate long and short and bend the same way, so a turn of the
// sprite is easy to follow; the orb and rays are bright on a dark rim, so the
// shape still reads at low opacity over the demo's pale background. The
// picture is computed from fixed numbers only: every run writes the same
// bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tests/bmp_writer.h"

namespace {
constexpr int SIZE = 128;
constexpr int RAYS = 10;
constexpr double CENTRE = (SIZE - 1) / 2.0;
constexpr double ORB_RADIUS = 22.0;
constexpr double LONG_RAY = 62.0;
constexpr double SHORT_RAY = 44.0;
constexpr double TWIST = 0.55;  // radians of bend from the orb to a ray's tip

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// How much of a ray covers the point at distance d and angle a: 1 on its
// axis, falling off across it, tapering towards the tip.
double ray_cover(double d, double a) {
    double best = 0.0;
    for (int k = 0; k < RAYS; ++k) {
        const double length = k % 2 == 0 ? LONG_RAY : SHORT_RAY;
        if (d > length) continue;
        const double along = std::clamp((d - ORB_RADIUS * 0.6) / (length - ORB_RADIUS * 0.6), 0.0, 1.0);
        const double axis = 2.0 * std::numbers::pi * k / RAYS + TWIST * along;
        double off = std::remainder(a - axis, 2.0 * std::numbers::pi);
        const double half_width = (0.20 * (1.0 - along) + 0.025) * (k % 2 == 0 ? 1.0 : 0.8);
        const double across = 1.0 - std::abs(off) / half_width;
        if (across <= 0.0) continue;
        best = std::max(best, across * (1.0 - 0.35 * along));
    }
    return best;
}

// The colour of the pixel whose centre is (x, y), or none (transparent).
bool sprite_pixel(int x, int y, Rgb* out) {
    const double dx = x - CENTRE;
    const double dy = y - CENTRE;
    const double d = std::hypot(dx, dy);
    const double a = std::atan2(dy, dx);
    const Rgb core = {255, 255, 235};
    const Rgb gold = {255, 200, 60};
    const Rgb ember = {235, 90, 20};
    const Rgb rim = {110, 25, 10};

    if (d <= ORB_RADIUS) {
        // A bright core with a highlight up and to the left, darkening to the rim.
        const double t = d / ORB_RADIUS;
        const double highlight = std::max(0.0, 1.0 - std::hypot(dx + 7.0, dy + 7.0) / 9.0);
        Rgb c = t < 0.55 ? mix(core, gold, t / 0.55) : mix(gold, ember, (t - 0.55) / 0.45);
        if (t > 0.9) c = mix(c, rim, (t - 0.9) / 0.1);
        *out = mix(c, Rgb{255, 255, 255}, highlight);
        return true;
    }
    const double cover = ray_cover(d, a);
    const double halo = std::max(0.0, 1.0 - (d - ORB_RADIUS) / 9.0);  // glow just outside the orb
    const double glow = std::max(cover, halo * 0.9);
    if (glow < 0.12) return false;
    // Bright along the middle of a ray, a dark rim at its edge.
    const Rgb inner = mix(ember, gold, std::clamp(glow * 1.3 - 0.2, 0.0, 1.0));
    *out = glow < 0.3 ? mix(rim, inner, (glow - 0.12) / 0.18) : inner;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sprite OUT.bmp\n");
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = SIZE - 1; y >= 0; --y) {  // bottom row first
        std::vector<std::uint8_t> row;
        for (int x = 0; x < SIZE; ++x) {
            Rgb c{255, 0, 255};  // the mask colour: transparent
            sprite_pixel(x, y, &c);
            const auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
            std::uint8_t r = channel(c.r), g = channel(c.g), b = channel(c.b);
            if (r == 255 && g == 0 && b == 255 && sprite_pixel(x, y, &c)) g = 1;  // never transparent by accident
            row.insert(row.end(), {b, g, r});
        }
        rows.push_back(row);
    }
    BmpFile file;
    file.width = SIZE;
    file.height = SIZE;
    file.data = bmp_rows(rows);
    if (!bmp_write_file(argv[1], bmp_encode(file))) {
        std::fprintf(stderr, "make_sprite: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
