# bench_image measures image_load, draw_image and draw_image_alpha beside
# SDL2_image, stb_image, SDL and pixman (Debian's libsdl2-image-dev,
# libstb-dev, libsdl2-dev and libpixman-1-dev); it writes its JPEG test
# pictures with libjpeg.
if(TARGET bench_image)
  find_package(PkgConfig REQUIRED)
  find_package(JPEG REQUIRED)
  pkg_check_modules(IMAGE_PEERS REQUIRED IMPORTED_TARGET SDL2_image pixman-1)
  find_library(STB_LIBRARY stb REQUIRED)
  target_link_libraries(bench_image PRIVATE PkgConfig::IMAGE_PEERS ${STB_LIBRARY} JPEG::JPEG SDL2::SDL2)
endif()
