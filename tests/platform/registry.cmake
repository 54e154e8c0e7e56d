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
# Both run again in the 64-bit prefix (scripts/test.sh, label wow64), where
# the views are two.
if(QL_WINDOWS)
  set_tests_properties(registry_contract_test registry_view_contract_test PROPERTIES LABELS wow64)
endif()
