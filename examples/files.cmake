# vrell_example_files(TARGET FILE...): copies files (paths relative to the
# repository's root) beside the example's executable, where the example
# looks for them.
function(vrell_example_files target)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../${file}
                               $<TARGET_FILE_DIR:${target}>/${name}
                       VERBATIM)
  endforeach()
endfunction()
