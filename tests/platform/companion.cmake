# The companion's own seams, natively against the in-memory backends (and
# the C library's files), for Windows against the Windows backends in the
# Wine prefix.
if(QL_WINDOWS)
  ql_add_test(companion_contract_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/companion_contract_test.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/companion_backend_win32.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/wine_unix.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/users_change.cpp
    LIBS ql_test_backend ql_test_services ql_companion_win32)
else()
  ql_add_test(companion_contract_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/companion_contract_test.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/companion_backend_memory.cpp
    LIBS ql_test_backend ql_test_services)
endif()
# Renewing the backup key while someone races it, under Wine; again in the
# 64-bit prefix (label wow64), where the key sits in the redirected view.
if(QL_WINDOWS)
  ql_add_test(backup_key_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/backup_key_test.cpp
    LIBS ql_companion_win32)
  set_tests_properties(backup_key_test PROPERTIES LABELS wow64)
endif()
