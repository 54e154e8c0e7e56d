# Whether only administrators can change a file, a folder or a key: the
# judgement of a security descriptor, and real files of the prefix.
if(QL_WINDOWS)
  ql_add_test(admin_only_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/admin_only_test.cpp
    LIBS ql_platform_win32)
endif()
