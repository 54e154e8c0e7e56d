# CServiceManager against the in-memory platform; in the Windows build also
# against Wine's real manager (the fixture comes from tests/platform/services.cmake).
ql_add_test(service_manager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_manager_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/service_spy.cpp
  LIBS ql_engine ql_test_services)
