if(QL_WINDOWS)
  ql_add_test(exception_boundary_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/exception_boundary_test.cpp $<TARGET_OBJECTS:ql_res> $<TARGET_OBJECTS:ql_res_manifest>
    LIBS ql_win)
endif()
