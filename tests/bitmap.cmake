# bmpdump on a committed file and on a missing one, and a check that the
# committed demo sprite is what tools/make_sprite draws today.
add_test(NAME bmpdump_prints_pixels
         COMMAND bmpdump ${PROJECT_SOURCE_DIR}/tests/fixtures/bmp/im_1bit.bmp)
set_tests_properties(bmpdump_prints_pixels PROPERTIES LABELS unit PASS_REGULAR_EXPRESSION
  "^7 2\nffffffff ff000000 ff000000 ffffffff ffffffff ff000000 ff000000\nffffffff ffffffff ff000000 ff000000 ffffffff ffffffff ff000000\n$")
add_test(NAME bmpdump_prints_none COMMAND bmpdump ${CMAKE_CURRENT_BINARY_DIR}/no-such-file.bmp)
set_tests_properties(bmpdump_prints_none PROPERTIES LABELS unit PASS_REGULAR_EXPRESSION "^none\n$")
add_test(NAME demo_sprite_draw COMMAND make_sprite ${CMAKE_CURRENT_BINARY_DIR}/intensity.bmp)
set_tests_properties(demo_sprite_draw PROPERTIES LABELS unit FIXTURES_SETUP demo_sprite)
add_test(NAME demo_sprite_is_current
         COMMAND ${CMAKE_COMMAND} -E compare_files ${PROJECT_SOURCE_DIR}/intensity.bmp ${CMAKE_CURRENT_BINARY_DIR}/intensity.bmp)
set_tests_properties(demo_sprite_is_current PROPERTIES LABELS unit FIXTURES_REQUIRED demo_sprite)
