# The same contract suite, natively against the in-memory registry and for
# Windows against the real one under Wine.
ql_add_test(registry_contract_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_contract_test.cpp
  LIBS ql_test_backend)
if(NOT QL_WINDOWS)
  ql_add_test(memory_platform_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_platform_test.cpp
    LIBS ql_platform)
endif()
ql_add_test(registry_view_contract_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_view_contract_test.cpp
  LIBS ql_test_backend)
