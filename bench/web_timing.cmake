# web_timing: the blitter's W1 and W2 timed by hand, natively here and in a
# page in the browser build, to set the two side by side.
add_executable(web_timing ${CMAKE_CURRENT_SOURCE_DIR}/web_timing.cpp)
target_link_libraries(web_timing PRIVATE vrell::vrell)
target_include_directories(web_timing PRIVATE ${PROJECT_SOURCE_DIR})
