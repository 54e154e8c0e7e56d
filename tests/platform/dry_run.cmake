# The dry-run overlay against the seams it lies over: natively the in-memory
# ones, for Windows Wine's real registry and service manager.
set(QL_DRY_RUN_LIBS ql_test_backend ql_test_services)
if(QL_WINDOWS)
  list(APPEND QL_DRY_RUN_LIBS ql_companion_win32)
endif()
ql_add_test(dry_run_contract_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dry_run_contract_test.cpp
  LIBS ${QL_DRY_RUN_LIBS})
