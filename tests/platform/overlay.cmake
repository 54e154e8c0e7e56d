# The state overlay against the seams it lies over: natively the in-memory
# ones, for Windows Wine's real registry and service manager.
set(QL_OVERLAY_LIBS ql_test_backend ql_test_services)
if(QL_WINDOWS)
  list(APPEND QL_OVERLAY_LIBS ql_companion_win32)
endif()
ql_add_test(overlay_contract_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/overlay_contract_test.cpp
  LIBS ${QL_OVERLAY_LIBS})
