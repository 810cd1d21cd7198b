# The committed font data is what tools/make_font.py makes from the installed
# console fonts (skipped where they are not installed).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME font_data_current
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_font.py --check)
  set_tests_properties(font_data_current PROPERTIES SKIP_RETURN_CODE 77 LABELS unit)
endif()
