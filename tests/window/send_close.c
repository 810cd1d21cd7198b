/* send_close NAME: asks every top-level window titled NAME to close, the way a
 * window manager does (a WM_DELETE_WINDOW client message), so the program
 * sees a close request rather than losing its window. Exit status 0 when at
 * least one window was asked, 1 when none has that title, 2 on other errors. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <string.h>

static int has_title(Display* display, Window window, const char* name) {
    char* title = NULL;
    int match = 0;
    if (XFetchName(display, window, &title) && title != NULL) {
        match = strcmp(title, name) == 0;
        XFree(title);
    }
    return match;
}

/* Sends the request to window and every window below it that carries the
 * title; returns how many were asked. */
static int ask_tree(Display* display, Window window, const char* name, Atom protocols, Atom delete_window) {
    int asked = 0;
    if (has_title(display, window, name)) {
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)delete_window;
        event.xclient.data.l[1] = CurrentTime;
        if (XSendEvent(display, window, False, NoEventMask, &event)) ++asked;
    }
    Window root_return, parent_return;
    Window* children = NULL;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root_return, &parent_return, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            asked += ask_tree(display, children[i], name, protocols, delete_window);
        if (children != NULL) XFree(children);
    }
    return asked;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: send_close WINDOW-TITLE\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "send_close: cannot open the display\n");
        return 2;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const int asked = ask_tree(display, DefaultRootWindow(display), argv[1], protocols, delete_window);
    XSync(display, False);
    XCloseDisplay(display);
    if (asked == 0) {
        fprintf(stderr, "send_close: no window titled \"%s\"\n", argv[1]);
        return 1;
    }
    return 0;
}
