# draw_fuzzer: libFuzzer target for the drawing calls (clang only), beside
# the loader's bmp_fuzzer in tests/fuzz.cmake. Like it, it builds its own
# instrumented copy of the runtime and the software drawing, so the other
# targets of the same build are not affected. Run it with
# tests/fuzz/run_fuzzer.sh BUILD_DIR draw_fuzzer SECONDS tests/fuzz/corpus-draw.
if(VRELL_FUZZ)
  find_package(Threads REQUIRED)
  # The modules' own sources, which leave out the other platform's back end.
  get_target_property(FUZZ_DRAW_RUNTIME vrell_runtime SOURCES)
  get_target_property(FUZZ_DRAW_DRAWING vrell_draw SOURCES)
  set(FUZZ_DRAW_SOURCES ${FUZZ_DRAW_RUNTIME} ${FUZZ_DRAW_DRAWING})
  # Per-file options of the library's own build (floating-point contraction,
  # instruction sets of the vector paths) hold for this copy too.
  foreach(source ${FUZZ_DRAW_SOURCES})
    get_filename_component(folder ${source} DIRECTORY)
    get_source_file_property(options ${source} DIRECTORY ${folder} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
  add_executable(draw_fuzzer fuzz/draw_fuzzer.cpp ${FUZZ_DRAW_SOURCES})
  target_include_directories(draw_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,INTERFACE_INCLUDE_DIRECTORIES>
                                                 ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(draw_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
  target_link_options(draw_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  # The software drawing's image files need libpng and libjpeg.
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  target_link_libraries(draw_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,LINK_LIBRARIES> Threads::Threads
                                            PNG::PNG JPEG::JPEG)
endif()
