/* LD_PRELOAD shim for tools/demo-fps: appends the wall-clock time of every
 * presented frame (each SDL_UpdateWindowSurface call) to the file named by
 * PRESENT_TIMES, one line each: the time the call returned and how long it
 * took, in seconds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef int (*UpdateProc)(void* window);

int SDL_UpdateWindowSurface(void* window) {
    static UpdateProc next = NULL;
    static FILE* out = NULL;
    static int opened = 0;
    if (next == NULL) next = (UpdateProc)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    if (!opened) {
        opened = 1;
        const char* path = getenv("PRESENT_TIMES");
        if (path != NULL) out = fopen(path, "w");
        /* Line-buffered, so the times survive however the program ends. */
        if (out != NULL) setvbuf(out, NULL, _IOLBF, 0);
    }
    struct timespec begin, end;
    clock_gettime(CLOCK_REALTIME, &begin);
    const int result = next != NULL ? next(window) : -1;
    clock_gettime(CLOCK_REALTIME, &end);
    if (out != NULL) {
        const double took = (double)(end.tv_sec - begin.tv_sec) + (double)(end.tv_nsec - begin.tv_nsec) * 1e-9;
        fprintf(out, "%lld.%09ld %.6f\n", (long long)end.tv_sec, end.tv_nsec, took);
    }
    return result;
}
