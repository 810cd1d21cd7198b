# The library as outsiders use it: installed (find_package, pkg-config) and
# as a subproject, and the Debian package's contents. Label package: run by
# the test command after the Release build.
foreach(mode find_package pkg-config subdirectory)
  add_test(NAME consumer_${mode}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/consumer/consumer_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${mode})
  set_tests_properties(consumer_${mode} PROPERTIES LABELS package TIMEOUT 600)
endforeach()
add_test(NAME package_deb COMMAND ${CMAKE_CURRENT_LIST_DIR}/consumer/deb_test.sh ${PROJECT_BINARY_DIR})
set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 300)
