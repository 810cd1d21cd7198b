# draw_rotozoom_batch in forked children, at process end, from several
# threads at once and under a cut affinity mask: one run of
# tests/batch_process.cpp per mode.
add_executable(batch_process ${CMAKE_CURRENT_LIST_DIR}/batch_process.cpp)
target_link_libraries(batch_process PRIVATE vrell::vrell)
target_include_directories(batch_process PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
foreach(mode fork-exit fork-return atexit static detached callers affinity)
  add_test(NAME BatchProcess.${mode} COMMAND batch_process ${mode})
  set_tests_properties(BatchProcess.${mode} PROPERTIES LABELS unit TIMEOUT 120)
endforeach()
