/* LD_PRELOAD shim for tools/demo-fps: appends the wall-clock time of every
 * frame sent to the window to the file named by PRESENT_TIMES, one line each:
 * the time the call returned and how long it took, in seconds. A frame is
 * sent with XShmPutImage by the runtime's presenting thread, or with
 * SDL_UpdateWindowSurface where the window is shown through SDL. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static FILE* out = NULL;
/* Set while SDL_UpdateWindowSurface runs: the put it makes is that frame's. */
static __thread int in_sdl_update = 0;
static pthread_once_t opened = PTHREAD_ONCE_INIT;

static void open_out(void) {
    const char* path = getenv("PRESENT_TIMES");
    if (path != NULL) out = fopen(path, "w");
    /* Line-buffered, so the times survive however the program ends. */
    if (out != NULL) setvbuf(out, NULL, _IOLBF, 0);
}

static double seconds_between(const struct timespec* a, const struct timespec* b) {
    return (double)(b->tv_sec - a->tv_sec) + (double)(b->tv_nsec - a->tv_nsec) * 1e-9;
}

static void note(const struct timespec* begin, const struct timespec* end) {
    pthread_once(&opened, open_out);
    if (out != NULL) fprintf(out, "%lld.%09ld %.6f\n", (long long)end->tv_sec, end->tv_nsec, seconds_between(begin, end));
}

typedef int (*UpdateProc)(void* window);

int SDL_UpdateWindowSurface(void* window) {
    static UpdateProc next = NULL;
    if (next == NULL) next = (UpdateProc)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    struct timespec begin, end;
    clock_gettime(CLOCK_REALTIME, &begin);
    in_sdl_update = 1;
    const int result = next != NULL ? next(window) : -1;
    in_sdl_update = 0;
    clock_gettime(CLOCK_REALTIME, &end);
    note(&begin, &end);
    return result;
}

/* XShmPutImage's arguments, without Xlib's headers. */
typedef int (*PutProc)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x, int src_y, int dst_x,
                 int dst_y, unsigned width, unsigned height, int send_event) {
    static PutProc next = NULL;
    if (next == NULL) next = (PutProc)dlsym(RTLD_NEXT, "XShmPutImage");
    struct timespec begin, end;
    clock_gettime(CLOCK_REALTIME, &begin);
    const int result =
        next != NULL ? next(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event) : 0;
    clock_gettime(CLOCK_REALTIME, &end);
    if (!in_sdl_update) note(&begin, &end);
    return result;
}
