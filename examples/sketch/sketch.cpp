// sketch: the everyday calls together in a resizable, titled window. Drag
// with the left button to draw, hold the arrow keys to move the ball (a PNG
// with a soft transparent edge), type to write a line of text (Backspace
// rubs out), F5 clears the drawing, F2 saves a screenshot as
// sketch-screenshot.png in the working folder. Escape or the close button
// quits; VRELL_HEADLESS=N draws N frames headless.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "../beside_executable.h"
#include <vrell/vrell.h>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr vrell::Color PAPER = 0xFFF4F0E6;
constexpr vrell::Color INK = 0xFF203060;
constexpr vrell::Color WRITING = 0xFF000000;
constexpr double BALL_SPEED = 240.0;  // pixels a second, however fast frames come

struct Sketch {
    vrell::Image* paper = nullptr;  // what the mouse has drawn
    vrell::Image* ball = nullptr;
    double ball_x = WIDTH / 2.0;
    double ball_y = HEIGHT / 2.0;
    std::int32_t last_x = -1, last_y = -1;  // the pointer while the button is held
    std::string text;                       // typed, UTF-8
    std::string message;                    // the last save's outcome
    double message_until = 0.0;
};

void clear_paper(Sketch& s) { vrell::draw_box(s.paper, 0, 0, WIDTH - 1, HEIGHT - 1, PAPER, 1); }

// The built-in font draws bytes, not UTF-8: characters beyond ASCII show as
// '?'.
std::string printable(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80)
            out += static_cast<char>(byte);
        else if ((byte & 0xC0) != 0x80)
            out += '?';  // the lead byte of a longer character; its other bytes add nothing
    }
    return out;
}

// Takes the last UTF-8 character off the text.
void rub_out(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) break;
    }
}

// The frame on screen, as a PNG.
void save_screenshot(Sketch& s, double now) {
    const vrell::ScreenInfo info = vrell::screen_info();
    vrell::Image* shot = vrell::image_create(info.width, info.height);
    bool saved = false;
    if (shot != nullptr) {
        vrell::screen_lock();  // no frame is half drawn while it is copied
        const vrell::Color* screen = vrell::screen_pixels();
        for (std::int32_t y = 0; y < info.height && screen != nullptr; ++y)
            std::copy_n(screen + static_cast<std::ptrdiff_t>(y) * (info.pitch / 4), info.width,
                        &vrell::image_pixel(shot, 0, y));
        vrell::screen_unlock();
        saved = vrell::image_save_png(shot, "sketch-screenshot.png");
        vrell::image_destroy(shot);
    }
    s.message = saved ? "saved sketch-screenshot.png" : std::string("not saved: ") + vrell::runtime_error();
    s.message_until = now + 3.0;
}

// Moves the ball by the arrows held now, at BALL_SPEED whatever the frame
// rate or the keyboard's auto-repeat.
void move_ball(Sketch& s, double seconds) {
    using vrell::KEY_EXTENDED;
    const double step = BALL_SPEED * seconds;
    if (vrell::key_held(std::string{KEY_EXTENDED, vrell::KEY_LEFT_CODE})) s.ball_x -= step;
    if (vrell::key_held(std::string{KEY_EXTENDED, vrell::KEY_RIGHT_CODE})) s.ball_x += step;
    if (vrell::key_held(std::string{KEY_EXTENDED, vrell::KEY_UP_CODE})) s.ball_y -= step;
    if (vrell::key_held(std::string{KEY_EXTENDED, vrell::KEY_DOWN_CODE})) s.ball_y += step;
    s.ball_x = std::clamp(s.ball_x, 0.0, static_cast<double>(WIDTH - s.ball->width));
    s.ball_y = std::clamp(s.ball_y, 0.0, static_cast<double>(HEIGHT - s.ball->height));
}

// Draws on the paper from the pointer's last place while the left button is
// held.
void draw_with_mouse(Sketch& s) {
    std::int32_t x = 0, y = 0, wheel = 0, buttons = 0;
    vrell::mouse_read(&x, &y, &wheel, &buttons);
    if (buttons < 0 || (buttons & vrell::MOUSE_LEFT) == 0) {
        s.last_x = s.last_y = -1;
        return;
    }
    if (s.last_x < 0) s.last_x = x, s.last_y = y;
    vrell::draw_line(s.paper, static_cast<float>(s.last_x), static_cast<float>(s.last_y), static_cast<float>(x),
                     static_cast<float>(y), INK);
    s.last_x = x;
    s.last_y = y;
}

void draw_frame(const Sketch& s, double now) {
    vrell::screen_lock();
    vrell::draw_image(nullptr, 0, 0, s.paper, 0, 255);
    vrell::draw_image_alpha(nullptr, static_cast<std::int32_t>(s.ball_x), static_cast<std::int32_t>(s.ball_y),
                            s.ball, 255);
    vrell::print_text(8, 8, "drag: draw   arrows: ball   type: text   F5: clear   F2: save   Esc: quit", INK);
    vrell::print_text(8, HEIGHT - 20, "> " + printable(s.text) + "_", WRITING);
    if (now < s.message_until) vrell::print_text(8, 24, s.message, 0xFF106020);
    vrell::screen_unlock();
}

}  // namespace

int main(int argc, char** argv) {
    vrell::screen_title("Vrell sketch: draw, type, move the ball");
    if (!vrell::runtime_start(argc, argv) ||
        !vrell::screen_open(WIDTH, HEIGHT, 32, 0, vrell::SCREEN_ALPHA | vrell::SCREEN_RESIZABLE, 0)) {
        std::fprintf(stderr, "sketch: cannot open a window: %s\n", vrell::runtime_error());
        return 1;
    }
    Sketch s;
    const std::string ball_path = beside_executable("ball.png");
    s.ball = vrell::image_load(ball_path.c_str());
    s.paper = vrell::image_create(WIDTH, HEIGHT);
    if (s.ball == nullptr || s.paper == nullptr) {
        std::fprintf(stderr, "sketch: cannot load \"%s\"\n", ball_path.c_str());
        vrell::runtime_exit(1);
    }
    clear_paper(s);

    const std::string close{vrell::KEY_EXTENDED, vrell::KEY_CLOSE_CODE};
    const std::string f2{vrell::KEY_EXTENDED, static_cast<char>(vrell::KEY_F1_CODE + 1)};
    const std::string f5{vrell::KEY_EXTENDED, static_cast<char>(vrell::KEY_F1_CODE + 4)};
    double last = vrell::clock_seconds();
    for (;;) {
        const double now = vrell::clock_seconds();
        draw_with_mouse(s);
        move_ball(s, std::min(now - last, 0.1));  // a stall does not throw the ball across
        last = now;
        s.text += vrell::text_read();
        bool quit = false;
        for (std::string key = vrell::key_read(); !key.empty(); key = vrell::key_read()) {
            if (key == "\x1b" || key == close) quit = true;
            if (key == "\b") rub_out(s.text);
            if (key == f5) clear_paper(s);
            if (key == f2) save_screenshot(s, now);
        }
        if (quit) break;
        draw_frame(s, now);
        vrell::sleep_ms(10);
    }
    vrell::image_destroy(s.ball);
    vrell::image_destroy(s.paper);
    vrell::runtime_exit(0);
}
