# The main dialog's template, read back from the program's own resources.
if(QL_WINDOWS)
  ql_add_test(main_template_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/main_template_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp
      $<TARGET_OBJECTS:ql_res> $<TARGET_OBJECTS:ql_res_manifest>
    LIBS ql_win)
endif()
