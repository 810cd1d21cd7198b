# The native half of the browser replay test (tests/web): the demo replayed
# on the headless back end from a page's record.
add_executable(web_replay_native ${CMAKE_CURRENT_SOURCE_DIR}/web/replay_native.cpp)
target_link_libraries(web_replay_native PRIVATE vrell_demo_core)
target_include_directories(web_replay_native PRIVATE ${PROJECT_SOURCE_DIR})
