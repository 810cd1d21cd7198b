# rotozoom_fuzzer: libFuzzer differential target for the blitter (clang only):
# every vector path and the batch against the plain path. It builds its own
# instrumented copy of the runtime and the blitter, with the blitter's
# per-file options. Run it with
# tests/fuzz/run_fuzzer.sh BUILD_DIR rotozoom_fuzzer SECONDS tests/fuzz/corpus-rotozoom.
if(VRELL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VRELL_FUZZ needs clang (CXX=clang++)")
  endif()
  find_package(Threads REQUIRED)
  get_target_property(FUZZ_ROTOZOOM_RUNTIME vrell_runtime SOURCES)
  set(draw ${PROJECT_SOURCE_DIR}/vrell/draw)
  set(FUZZ_ROTOZOOM_BLITTER ${draw}/rotozoom.cpp ${draw}/rotozoom_batch.cpp ${draw}/rotozoom_unkeyed.cpp ${draw}/rotozoom_sse4.cpp
                            ${draw}/rotozoom_avx2.cpp ${draw}/rotozoom_avx512.cpp)
  add_executable(rotozoom_fuzzer fuzz/rotozoom_fuzzer.cpp ${FUZZ_ROTOZOOM_RUNTIME} ${FUZZ_ROTOZOOM_BLITTER})
  # Source file options are per directory: the blitter's own apply here too.
  set(fp_options "-ffp-contract=off;-fno-fast-math")
  set_source_files_properties(${draw}/rotozoom.cpp ${draw}/rotozoom_batch.cpp PROPERTIES COMPILE_OPTIONS "${fp_options}")
  set_source_files_properties(${draw}/rotozoom_sse4.cpp PROPERTIES COMPILE_OPTIONS "${fp_options};-msse4.1")
  set_source_files_properties(${draw}/rotozoom_avx2.cpp PROPERTIES COMPILE_OPTIONS "${fp_options};-mavx2")
  set_source_files_properties(${draw}/rotozoom_avx512.cpp
                              PROPERTIES COMPILE_OPTIONS "${fp_options};-mavx512f;-mavx512bw;-mavx512vl")
  target_include_directories(rotozoom_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(rotozoom_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                                                 -fno-omit-frame-pointer)
  target_link_options(rotozoom_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(rotozoom_fuzzer PRIVATE $<TARGET_PROPERTY:vrell_runtime,LINK_LIBRARIES> Threads::Threads)
endif()
