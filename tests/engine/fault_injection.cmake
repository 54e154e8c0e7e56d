# Every seam call of every engine operation failed in turn (in-memory stand-ins).
if(NOT QL_WINDOWS)
  ql_add_test(fault_injection_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fault_injection_test.cpp
    LIBS ql_engine ql_engine_test_support)
endif()
