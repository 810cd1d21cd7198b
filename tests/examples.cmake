# The examples find their bitmap beside their executable: run headless from
# a folder that holds no bitmap, with no argument, each draws a few frames
# and ends on the Escape that VRELL_HEADLESS queues.
if(VRELL_EXAMPLES)
  set(elsewhere ${CMAKE_CURRENT_BINARY_DIR}/examples-elsewhere)
  file(MAKE_DIRECTORY ${elsewhere})
  foreach(example spin gl_tour sketch)
    add_test(NAME example_${example}_from_elsewhere COMMAND ${example} WORKING_DIRECTORY ${elsewhere})
    set_tests_properties(example_${example}_from_elsewhere PROPERTIES LABELS unit TIMEOUT 60
                         ENVIRONMENT VRELL_HEADLESS=5)
  endforeach()
endif()
