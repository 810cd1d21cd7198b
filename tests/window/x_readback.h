// Reading a window back from the X server as any other client sees it: the
// window by its title, and its pixels. Include it after the library's
// headers: Xlib's macros (None, Bool, Status) would clash with them.
#pragma once

#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

// The window's UTF-8 name, which window managers show; empty when unset.
inline std::string x_utf8_title(Display* display, Window window) {
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return title;
}

// The window's title: its UTF-8 name, or else its plain one.
inline std::string x_title(Display* display, Window window) {
    std::string title = x_utf8_title(display, window);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
    return title;
}

// The window under `window` (itself included) titled name, or 0.
inline Window x_titled(Display* display, Window window, const char* name) {
    if (x_title(display, window) == name) return window;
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
