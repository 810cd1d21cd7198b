# bench_gl draws with the OpenGL back end (and waits for it with glFinish)
# beside the software back end; the overlay text is the demo's own.
find_package(OpenGL REQUIRED)
target_link_libraries(bench_gl PRIVATE OpenGL::GL vrell_demo_core)
