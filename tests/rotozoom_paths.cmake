# The blitter's hand-written tests and its golden hash once more under every
# forced path, since on a CPU with vector units they otherwise run on its
# default path only (a path the CPU lacks falls back to a plainer one, so
# these pass on any machine).
set(VRELL_ROTOZOOM_PATHS scalar sse4 avx2 avx512)
foreach(target test_rotozoom test_rotozoom_golden)
  if(NOT TARGET ${target})
    continue()
  endif()
  string(REPLACE "test_rotozoom" "Rotozoom" suite ${target})
  string(REPLACE "_golden" "Golden" suite ${suite})
  foreach(path ${VRELL_ROTOZOOM_PATHS})
    add_test(NAME ${suite}.forced_${path} COMMAND ${target})
    set_tests_properties(${suite}.forced_${path} PROPERTIES ENVIRONMENT "VRELL_SIMD=${path}" LABELS unit)
  endforeach()
endforeach()
