// Reading a window back from the X server as any other client sees it: the
// window by its title, and its pixels. Include it after the library's
// headers: Xlib's macros (None, Bool, Status) would clash with them.
#pragma once

#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The window under `window` (itself included) titled name, or 0.
inline Window x_titled(Display* display, Window window, const char* name) {
    char* title = nullptr;
    const bool match = XFetchName(display, window, &title) && title != nullptr && std::strcmp(title, name) == 0;
    if (title != nullptr) XFree(title);
    if (match) return window;
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == 0; ++i) found = x_titled(display, children[i], name);
        if (children != nullptr) XFree(children);
    }
    return found;
}

// The window's pixel at (x, y) as 0xRRGGBB, or ~0 when it cannot be read.
inline unsigned long x_pixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0UL;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}
