# The golden hash of the blitter once more under every forced path (a path
# the CPU lacks falls back to a plainer one, so these pass on any machine).
if(TARGET test_rotozoom_golden)
  foreach(path scalar sse4 avx2 avx512)
    add_test(NAME RotozoomGolden.forced_${path} COMMAND test_rotozoom_golden)
    set_tests_properties(RotozoomGolden.forced_${path} PROPERTIES ENVIRONMENT "VRELL_SIMD=${path}" LABELS unit)
  endforeach()
endif()
