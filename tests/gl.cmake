# The OpenGL back end's tests.
#   test_gl_calls: the back end's own sources built against a recorder that
#     stands in for libGL and libGLU, so every call can be compared with the
#     stream it must make (label unit).
#   test_gl_pixels (from test_gl_pixels.cpp): what Mesa draws, read back from
#     the headless OpenGL screen (label unit: no display needed).
#   gl_headless_without_egl: with no EGL vendor to be had, a headless OpenGL
#     screen is refused with a reason.
#   gl_window: the gl_tour example in a real window (label window).
#   gl_screenshot_is_current: the committed screenshot of the tour is what
#     the back end draws today.
find_package(OpenGL REQUIRED)

add_library(gl_recorder STATIC ${CMAKE_CURRENT_LIST_DIR}/gl_recorder/gl_recorder.cpp)
target_include_directories(gl_recorder PUBLIC ${CMAKE_CURRENT_LIST_DIR})

file(GLOB VRELL_GL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/vrell/gl/*.cpp)
add_executable(test_gl_calls ${CMAKE_CURRENT_LIST_DIR}/gl_recorder/test_gl_calls.cpp ${VRELL_GL_SOURCES})
target_link_libraries(test_gl_calls PRIVATE gl_recorder vrell_draw vrell_runtime GTest::gtest GTest::gtest_main)
target_include_directories(test_gl_calls PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(test_gl_calls PRIVATE -ffp-contract=off -fno-fast-math)
gtest_discover_tests(test_gl_calls DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit)

target_link_libraries(test_gl_pixels PRIVATE OpenGL::GL OpenGL::GLU)

if(TARGET gl_tour)
  # GLVND's EGL finds no vendor library here, so there is no EGL display.
  add_test(NAME gl_headless_without_egl
           COMMAND ${CMAKE_COMMAND} -E env VRELL_HEADLESS=2 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json
                   sh -c "\"$0\" \"$1\"; echo \"status $?\"" $<TARGET_FILE:gl_tour> ${PROJECT_SOURCE_DIR}/intensity.bmp)
  set_tests_properties(gl_headless_without_egl PROPERTIES LABELS unit
                       PASS_REGULAR_EXPRESSION "^gl_tour: [^\n]*no headless OpenGL[^\n]*\nstatus [1-9]")
  # Where libEGL.so.1 cannot be loaded at all, the same one line says so.
  # (The stand-in is not instrumented, hence the sanitizer's link-order check
  # is turned off.)
  add_library(no_egl_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/without_egl/no_egl_preload.cpp)
  target_link_libraries(no_egl_preload PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME gl_headless_without_libegl
           COMMAND ${CMAKE_COMMAND} -E env VRELL_HEADLESS=2
                   sh -c "ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD=\"$2\" \"$0\" \"$1\"; echo \"status $?\""
                   $<TARGET_FILE:gl_tour> ${PROJECT_SOURCE_DIR}/intensity.bmp $<TARGET_FILE:no_egl_preload>)
  set_tests_properties(gl_headless_without_libegl PROPERTIES LABELS unit
                       PASS_REGULAR_EXPRESSION "^gl_tour: [^\n]*cannot load libEGL\\.so\\.1[^\n]*\nstatus [1-9]")
  add_test(NAME gl_window
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window/gl_window_test.sh $<TARGET_FILE:gl_tour> ${PROJECT_SOURCE_DIR})
  set_tests_properties(gl_window PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
endif()

# The committed screenshot of the tour is what the back end draws today on
# this Mesa: the whole call stream of a frame, checked pixel for pixel. On a
# mismatch the new picture is left in the build folder to look at; redraw the
# committed one with tools/gl_screenshot when the change is meant.
if(TARGET gl_screenshot)
  add_test(NAME gl_screenshot_draw
           COMMAND gl_screenshot ${PROJECT_SOURCE_DIR}/intensity.bmp ${CMAKE_CURRENT_BINARY_DIR}/gl_tour_screenshot.png)
  set_tests_properties(gl_screenshot_draw PROPERTIES LABELS unit FIXTURES_SETUP gl_screenshot)
  add_test(NAME gl_screenshot_is_current
           COMMAND ${CMAKE_COMMAND} -E compare_files ${PROJECT_SOURCE_DIR}/examples/gl_tour/screenshot.png
                   ${CMAKE_CURRENT_BINARY_DIR}/gl_tour_screenshot.png)
  set_tests_properties(gl_screenshot_is_current PROPERTIES LABELS unit FIXTURES_REQUIRED gl_screenshot)
endif()
