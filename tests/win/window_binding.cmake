if(QL_WINDOWS)
  ql_add_test(window_binding_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_binding_test.cpp $<TARGET_OBJECTS:ql_res>
    LIBS ql_win)
endif()
