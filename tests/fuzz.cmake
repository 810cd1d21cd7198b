# bmp_fuzzer: libFuzzer target for the bitmap loader (clang only). It builds
# its own instrumented copy of the runtime and load_bitmap, so the other
# targets of the same build are not affected. Run it with
# tests/fuzz/run_fuzzer.sh BUILD_DIR SECONDS.
if(VRELL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VRELL_FUZZ needs clang (CXX=clang++)")
  endif()
  # The runtime's own sources, which leave out the other platform's back end.
  get_target_property(FUZZ_RUNTIME_SOURCES vrell_runtime SOURCES)
  add_executable(bmp_fuzzer fuzz/bmp_fuzzer.cpp ${FUZZ_RUNTIME_SOURCES} ${PROJECT_SOURCE_DIR}/vrell/draw/load_bitmap.cpp)
  target_include_directories(bmp_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(bmp_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                                            -fno-omit-frame-pointer)
  target_link_options(bmp_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  # What the runtime links (SDL2, EGL, ...), whatever it comes to need.
  target_link_libraries(bmp_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,LINK_LIBRARIES>)

  # bmp_fuzz_seeds DIR: writes the seed corpus (committed in tests/fuzz/corpus).
  add_executable(bmp_fuzz_seeds fuzz/make_seeds.cpp)
  target_include_directories(bmp_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR} $<TARGET_PROPERTY:vrell_runtime,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
