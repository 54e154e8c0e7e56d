# The GetTickCount64 stand-in: its widening natively, the import slot for Windows.
if(QL_WINDOWS)
  ql_add_test(xp_tick_count_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/xp_tick_count_test.cpp
    LIBS ql_platform_win32)
else()
  ql_add_test(xp_tick_count_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/xp_tick_count_test.cpp)
endif()
