# bench_rotozoom measures draw_rotozoom beside SDL2_gfx, pixman and cairo
# (Debian's libsdl2-gfx-dev, libpixman-1-dev and libcairo2-dev).
if(TARGET bench_rotozoom)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ROTOZOOM_PEERS REQUIRED IMPORTED_TARGET SDL2_gfx pixman-1 cairo)
  target_link_libraries(bench_rotozoom PRIVATE PkgConfig::ROTOZOOM_PEERS)
endif()
