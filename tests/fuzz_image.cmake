# image_fuzzer: libFuzzer target for image_load's decoders (BMP, PNG, JPEG)
# and the savers' round trip (clang only). It builds its own instrumented
# copy of the runtime and of the loading and saving; libpng and libjpeg are
# the system's. Run it with
# tests/fuzz/run_fuzzer.sh BUILD_DIR image_fuzzer SECONDS tests/fuzz/corpus-image.
if(VRELL_FUZZ)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  get_target_property(FUZZ_IMAGE_RUNTIME vrell_runtime SOURCES)
  set(draw ${PROJECT_SOURCE_DIR}/vrell/draw)
  add_executable(image_fuzzer fuzz/image_fuzzer.cpp ${FUZZ_IMAGE_RUNTIME} ${draw}/load_bitmap.cpp ${draw}/image_load.cpp
                              ${draw}/png_decode.cpp ${draw}/jpeg_decode.cpp ${draw}/image_save.cpp ${draw}/png_encode.cpp)
  target_include_directories(image_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(image_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                                              -fno-omit-frame-pointer)
  target_link_options(image_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(image_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,LINK_LIBRARIES> PNG::PNG JPEG::JPEG)
endif()
