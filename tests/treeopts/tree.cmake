# The option tree, in-process under Wine with a real tree view in a dialog.
if(QL_WINDOWS)
  add_library(ql_tree_host STATIC ${CMAKE_CURRENT_LIST_DIR}/tree_host.cpp)
  # The tests call common controls themselves; the program loads it on first use.
  target_link_libraries(ql_tree_host PUBLIC ql_treeopts comctl32 ${QL_GTEST})
  set(tree_host_rc ${CMAKE_CURRENT_LIST_DIR}/tree_host.rc $<TARGET_OBJECTS:ql_res> $<TARGET_OBJECTS:ql_res_manifest>)

  ql_add_test(tree_options_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_state_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tree_input_test.cpp
            ${tree_host_rc}
    LIBS ql_tree_host)
  ql_add_test(tree_editor_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_editor_test.cpp ${tree_host_rc}
    LIBS ql_tree_host)
endif()
