# The demo in a real window: run by ctest -L window on an X display. The test
# skips itself (status 77) when DISPLAY is not set at ctest time.
find_package(X11)
if(X11_FOUND AND TARGET vrell-demo)
  add_executable(vrell_send_close ${CMAKE_CURRENT_LIST_DIR}/window/send_close.c)
  target_link_libraries(vrell_send_close PRIVATE X11::X11)
  add_test(NAME demo_window
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window/demo_window_test.sh $<TARGET_FILE:vrell-demo>
                   ${PROJECT_SOURCE_DIR} $<TARGET_FILE:vrell_send_close>)
  set_tests_properties(demo_window PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
else()
  message(STATUS "window test not built: needs Xlib (libx11-dev) and the demo")
endif()

# When a real window shows a released frame, read back from the X server.
if(X11_FOUND)
  add_executable(window_present_test ${CMAKE_CURRENT_LIST_DIR}/window/window_present_test.cpp)
  target_link_libraries(window_present_test PRIVATE vrell::vrell X11::X11 GTest::gtest GTest::gtest_main)
  add_test(NAME window_present COMMAND window_present_test)
  set_tests_properties(window_present PROPERTIES LABELS window TIMEOUT 60 RUN_SERIAL TRUE)

  # The title, resizable and fullscreen windows, read back from the X server,
  # on a server of its own with a window manager.
  add_executable(window_control_test ${CMAKE_CURRENT_LIST_DIR}/window/window_control_test.cpp)
  target_link_libraries(window_control_test PRIVATE vrell::vrell X11::X11 GTest::gtest GTest::gtest_main)
  add_test(NAME window_control COMMAND ${CMAKE_CURRENT_LIST_DIR}/window/with_window_manager.sh
                                       $<TARGET_FILE:window_control_test>)
  set_tests_properties(window_control PROPERTIES LABELS window TIMEOUT 60 SKIP_RETURN_CODE 77)

  # Both again where the display has no shared-memory images: the frames go
  # through SDL at the release rather than through the presenting thread.
  foreach(test window_present window_control)
    add_test(NAME ${test}_through_sdl COMMAND ${CMAKE_CURRENT_LIST_DIR}/window/with_window_manager.sh --no-shm
                                               $<TARGET_FILE:${test}_test>)
    set_tests_properties(${test}_through_sdl PROPERTIES LABELS window TIMEOUT 60 SKIP_RETURN_CODE 77)
  endforeach()

  # Process end with the window open and frames on their way, and a fork.
  add_executable(window_exit ${CMAKE_CURRENT_LIST_DIR}/window/window_exit.cpp)
  target_link_libraries(window_exit PRIVATE vrell::runtime X11::X11)
  foreach(ending return fork)
    add_test(NAME window_exit_${ending} COMMAND window_exit ${ending})
    set_tests_properties(window_exit_${ending} PROPERTIES LABELS window TIMEOUT 20 SKIP_RETURN_CODE 77)
  endforeach()
endif()

# The examples end on the window's close button.
if(TARGET vrell_send_close AND VRELL_EXAMPLES)
  add_test(NAME examples_close_window
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window/examples_close_test.sh $<TARGET_FILE:vrell_send_close>
                   $<TARGET_FILE:spin> $<TARGET_FILE:gl_tour>)
  set_tests_properties(examples_close_window PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120
                                                        RUN_SERIAL TRUE)
endif()

# Held keys, modifiers, presses and typed text sent through the X server,
# each test on an X server of its own.
if(X11_FOUND)
  add_executable(input_window_test ${CMAKE_CURRENT_LIST_DIR}/window/input_window_test.cpp)
  target_link_libraries(input_window_test PRIVATE vrell::vrell GTest::gtest GTest::gtest_main)
  foreach(test InputWindow.AKeyIsHeldFromItsDownToItsUpThroughAutoRepeat InputWindow.ModifiersAreThoseHeldNow
               InputWindow.PressesGiveShiftedAndKeypadCharacters
               FrenchInputWindow.TextIsTheLayoutsInUtf8AndPressesItsAsciiCharacters)
    add_test(NAME input_window.${test}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/window/private_xvfb.sh $<TARGET_FILE:input_window_test>
                     --gtest_filter=${test})
    set_tests_properties(input_window.${test} PROPERTIES LABELS window TIMEOUT 60)
  endforeach()
endif()

# The sketch example end to end, on an X server of its own.
if(TARGET sketch)
  add_test(NAME sketch_window
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window/private_xvfb.sh ${CMAKE_CURRENT_LIST_DIR}/window/sketch_window_test.sh
                   $<TARGET_FILE:sketch>)
  set_tests_properties(sketch_window PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
