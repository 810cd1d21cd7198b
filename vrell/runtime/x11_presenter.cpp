// The presenting thread. A release copies the changed rows into one of two
// shared-memory images, the one the thread is not sending, so the program
// never waits for the X server and the thread never reads the frame buffer
// the program draws in. The thread sends the newest copy with XShmPutImage
// and waits for the server to have read it before that image is written
// again. Each image keeps the rows that changed since it was last written,
// so a release copies what either image misses and nothing more.
#include <vrell/runtime/x11_presenter_internal.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <vrell/runtime/frame_fit_internal.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace vrell {

namespace {

// Frame rows [top, bottom), empty when top >= bottom.
struct Rows {
    std::int32_t top = 0;
    std::int32_t bottom = 0;

    bool empty() const { return top >= bottom; }
    void add(Rows r) {
        if (r.empty()) return;
        if (empty()) *this = r;
        else *this = {std::min(top, r.top), std::max(bottom, r.bottom)};
    }
};

// An image the X server reads from shared memory.
struct ShmImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
};

void shm_free(Display* display, ShmImage& s) {
    if (s.attached) XShmDetach(display, &s.segment);
    if (s.image != nullptr) {
        s.image->data = nullptr;  // the segment's memory is not XDestroyImage's to free
        XDestroyImage(s.image);
    }
    if (s.segment.shmaddr != nullptr && s.segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(s.segment.shmaddr);
    s = ShmImage{};
}

// Whether the last request failed; set by the handler that checks attaching.
bool attach_failed = false;
int note_attach_failure(Display*, XErrorEvent*) {
    attach_failed = true;
    return 0;
}

// A width x height image in a new shared segment, attached by the server.
// The segment is marked for removal at once, so it goes away with the last
// process that has it, however this one ends.
bool shm_create(Display* display, Visual* visual, std::int32_t width, std::int32_t height, ShmImage& s) {
    s.image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &s.segment, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
    if (s.image == nullptr) return false;
    if (s.image->bits_per_pixel != 32 || s.image->byte_order != LSBFirst ||
        s.image->bytes_per_line != width * 4) {
        shm_free(display, s);
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(s.image->bytes_per_line) * static_cast<std::size_t>(height);
    s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s.segment.shmid < 0) {
        shm_free(display, s);
        return false;
    }
    s.segment.shmaddr = static_cast<char*>(shmat(s.segment.shmid, nullptr, 0));
    if (s.segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(s.segment.shmid, IPC_RMID, nullptr);
        shm_free(display, s);
        return false;
    }
    s.image->data = s.segment.shmaddr;
    s.segment.readOnly = True;
    // A server that cannot reach this memory (another machine) refuses the
    // attach with an error event, which Xlib's default handler would end the
    // process for; the handler is swapped only around this one request.
    attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_attach_failure);
    const bool sent = XShmAttach(display, &s.segment) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    s.attached = sent && !attach_failed;
    if (!s.attached) {
        shm_free(display, s);
        return false;
    }
    return true;
}

Color* shm_pixels(const ShmImage& s) { return reinterpret_cast<Color*>(s.image->data); }

constexpr int NO_IMAGE = -1;

}  // namespace

struct X11Presenter {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int wake_fd = -1;
    std::thread thread;

    ShmImage copies[2];
    // The window-sized picture of a window whose size is not the frame's;
    // the thread's alone.
    ShmImage scaled;
    std::int32_t window_w = 0;
    std::int32_t window_h = 0;

    std::mutex mutex;
    // Under the mutex:
    bool stopping = false;
    bool fit = false;          // the frame scaled to fit the window, or 1:1 at its top left
    bool refit = false;        // fit changed: the window is drawn again
    Rows stale[2];             // frame rows each copy misses
    int sending = NO_IMAGE;    // the copy the server may be reading
    int newest = 0;            // the copy written last
    bool unsent = false;       // the newest copy holds rows the window lacks
    Rows window_behind;        // those rows
};

namespace {

void wake(X11Presenter& p) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(p.wake_fd, &one, sizeof one);
}

// Sends rows of copy `index` to the window, or the whole picture scaled when
// it fits a window of another size, and waits until the server has read it.
void send(X11Presenter& p, int index, Rows rows, bool fit) {
    const ShmImage& copy = p.copies[index];
    if (!fit || (p.window_w == p.width && p.window_h == p.height)) {
        if (!rows.empty())
            XShmPutImage(p.display, p.window, p.gc, copy.image, 0, rows.top, 0, rows.top,
                         static_cast<unsigned>(p.width), static_cast<unsigned>(rows.bottom - rows.top), False);
    } else if (p.window_w > 0 && p.window_h > 0) {
        if (p.scaled.image == nullptr || p.scaled.image->width != p.window_w ||
            p.scaled.image->height != p.window_h) {
            shm_free(p.display, p.scaled);
            if (!shm_create(p.display, p.visual, p.window_w, p.window_h, p.scaled)) return;
        }
        frame_scale(shm_pixels(copy), p.width, p.height, shm_pixels(p.scaled), p.window_w, p.window_h, p.window_w);
        XShmPutImage(p.display, p.window, p.gc, p.scaled.image, 0, 0, 0, 0, static_cast<unsigned>(p.window_w),
                     static_cast<unsigned>(p.window_h), False);
    }
    XSync(p.display, False);
}

// Takes in the window's events: true when it must be drawn again in full.
bool take_events(X11Presenter& p) {
    bool redraw = false;
    while (XPending(p.display) > 0) {
        XEvent e;
        XNextEvent(p.display, &e);
        if (e.type == Expose && e.xexpose.count == 0) redraw = true;
        if (e.type == ConfigureNotify && (e.xconfigure.width != p.window_w || e.xconfigure.height != p.window_h)) {
            p.window_w = e.xconfigure.width;
            p.window_h = e.xconfigure.height;
            redraw = true;
        }
    }
    return redraw;
}

void run(X11Presenter& p) {
    const Rows all{0, p.height};
    bool redraw = false;
    for (;;) {
        redraw = take_events(p) || redraw;
        int index = NO_IMAGE;
        Rows rows;
        bool fit = false;
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            if (p.stopping) return;
            redraw = redraw || p.refit;
            p.refit = false;
            fit = p.fit;
            if (p.unsent || redraw) {
                index = p.newest;
                rows = p.window_behind;
                if (redraw) rows = all;
                p.unsent = false;
                p.window_behind = Rows{};
                p.sending = index;
            }
        }
        if (index != NO_IMAGE) {
            redraw = false;
            send(p, index, rows, fit);
            std::lock_guard<std::mutex> lock(p.mutex);
            p.sending = NO_IMAGE;
            continue;
        }
        pollfd fds[2] = {{ConnectionNumber(p.display), POLLIN, 0}, {p.wake_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(p.wake_fd, &count, sizeof count);
        }
    }
}

void free_presenter(X11Presenter* p) {
    if (p->display != nullptr) {
        for (ShmImage& copy : p->copies) shm_free(p->display, copy);
        shm_free(p->display, p->scaled);
        if (p->gc != nullptr) XFreeGC(p->display, p->gc);
        XCloseDisplay(p->display);
    }
    if (p->wake_fd >= 0) close(p->wake_fd);
    delete p;
}

}  // namespace

X11Presenter* x11_presenter_start(const char* display_name, unsigned long window, std::int32_t width,
                                  std::int32_t height, bool fit, std::string& why) {
    auto* p = new X11Presenter;
    p->fit = fit;
    p->width = width;
    p->height = height;
    p->window = window;
    const auto fail = [&](const char* reason) -> X11Presenter* {
        why = reason;
        free_presenter(p);
        return nullptr;
    };
    p->display = XOpenDisplay(display_name);
    if (p->display == nullptr) return fail("cannot open a second connection to the X display");
    if (!XShmQueryExtension(p->display)) return fail("the X display has no shared-memory images");
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(p->display, window, &attributes)) return fail("cannot read the window's attributes");
    const Visual* v = attributes.visual;
    // SDL picks a direct-colour visual where there is one; its pixels are
    // written exactly as true-colour ones.
    if (attributes.depth != 24 || v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor) ||
        v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
        return fail("the window's visual is not 24-bit colour");
    p->visual = attributes.visual;
    p->window_w = attributes.width;
    p->window_h = attributes.height;
    for (ShmImage& copy : p->copies)
        if (!shm_create(p->display, p->visual, width, height, copy))
            return fail("the X server cannot read shared-memory images of this process");
    p->gc = XCreateGC(p->display, window, 0, nullptr);
    // This connection's own interest in the window: SDL's is kept apart.
    XSelectInput(p->display, window, ExposureMask | StructureNotifyMask);
    XSync(p->display, False);
    p->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p->wake_fd < 0) return fail("cannot make the presenting thread's wake-up");
    try {
        p->thread = std::thread(run, std::ref(*p));
    } catch (...) {
        return fail("cannot start the presenting thread");
    }
    return p;
}

void x11_presenter_stop(X11Presenter* p) {
    if (p == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->stopping = true;
    }
    wake(*p);
    // An X error ends the process from the thread that met it; the thread
    // cannot wait for itself then.
    if (p->thread.get_id() == std::this_thread::get_id()) {
        p->thread.detach();
        return;
    }
    p->thread.join();
    free_presenter(p);
}

void x11_presenter_fit(X11Presenter* p, bool fit) {
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        if (p->fit == fit) return;
        p->fit = fit;
        p->refit = true;
    }
    wake(*p);
}

void x11_presenter_abandon(X11Presenter* p) {
    if (p == nullptr) return;
    // The thread object names a thread of the parent: it must not be joined
    // nor destroyed while joinable, so it is let go of as it is.
    new (&p->thread) std::thread();
}

void x11_presenter_release(X11Presenter* p, const Color* frame, std::int32_t first_row, std::int32_t last_row) {
    Rows changed{0, p->height};
    if (first_row >= 0 && last_row >= first_row && first_row < p->height)
        changed = {first_row, std::min(last_row + 1, p->height)};
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->stale[0].add(changed);
        p->stale[1].add(changed);
        // The copy the server is not reading; of two free ones the newest,
        // which misses the fewest rows.
        const int index = p->sending == NO_IMAGE ? p->newest : 1 - p->sending;
        const Rows copy = p->stale[index];
        const std::size_t offset = static_cast<std::size_t>(copy.top) * static_cast<std::size_t>(p->width);
        std::memcpy(shm_pixels(p->copies[index]) + offset, frame + offset,
                    static_cast<std::size_t>(copy.bottom - copy.top) * static_cast<std::size_t>(p->width) *
                        sizeof(Color));
        p->stale[index] = Rows{};
        p->newest = index;
        p->unsent = true;
        p->window_behind.add(changed);
    }
    wake(*p);
}

}  // namespace vrell
