# bench_text measures the text printer against SDL2_gfx's text drawing.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2_GFX REQUIRED IMPORTED_TARGET SDL2_gfx)
target_link_libraries(bench_text PRIVATE PkgConfig::SDL2_GFX)
