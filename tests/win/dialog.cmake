if(QL_WINDOWS)
  ql_add_test(dialog_owner_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_owner_test.cpp $<TARGET_OBJECTS:ql_res> $<TARGET_OBJECTS:ql_res_manifest>
    LIBS ql_win)
endif()
