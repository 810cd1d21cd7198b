# A program that draws only in software starts where there is no libEGL:
# neither it nor the runtime library names libEGL as a library it needs (the
# headless back end loads it when an OpenGL screen is first asked for).
find_program(VRELL_READELF readelf)
if(VRELL_READELF)
  set(vrell_without_egl)
  if(TARGET spin)
    list(APPEND vrell_without_egl spin)
  endif()
  get_target_property(vrell_runtime_type vrell_runtime TYPE)
  if(vrell_runtime_type STREQUAL "SHARED_LIBRARY")
    list(APPEND vrell_without_egl vrell_runtime)
  endif()
  foreach(target ${vrell_without_egl})
    add_test(NAME needs_no_egl_${target} COMMAND ${VRELL_READELF} -d $<TARGET_FILE:${target}>)
    set_tests_properties(needs_no_egl_${target} PROPERTIES LABELS unit
                         PASS_REGULAR_EXPRESSION "\\(NEEDED\\)[^\n]*libc\\.so" FAIL_REGULAR_EXPRESSION "libEGL")
  endforeach()
endif()
