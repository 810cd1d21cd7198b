# vrell_example_bitmap(TARGET): copies the repository's intensity.bmp beside
# the example's executable, where the example looks for it.
function(vrell_example_bitmap target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../intensity.bmp
                             $<TARGET_FILE_DIR:${target}>/intensity.bmp
                     VERBATIM)
endfunction()
