# The system programs and the Messenger removal as a 32-bit process meets
# them: in the 32-bit prefix, and again in the 64-bit one (label wow64),
# where System32 is redirected to SysWOW64.
if(QL_WINDOWS)
  ql_add_test(wow64_files_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wow64_files_test.cpp
    LIBS ql_engine ql_platform_win32)
  set_tests_properties(wow64_files_test PROPERTIES RESOURCE_LOCK wine_prefix_catalog LABELS wow64)
endif()
