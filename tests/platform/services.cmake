# The service contract suite, natively against the in-memory manager and for
# Windows against Wine's real one, with the tests' own service installed.
set(QL_SERVICE_FIXTURE ${CMAKE_SOURCE_DIR}/tests/support/service_fixture.cpp)
if(QL_WINDOWS)
  add_executable(ql_test_service ${CMAKE_SOURCE_DIR}/tests/support/test_service/test_service.cpp)
  set_target_properties(ql_test_service PROPERTIES OUTPUT_NAME test_service)
  target_link_libraries(ql_test_service PRIVATE advapi32)
  add_library(ql_test_services STATIC ${QL_SERVICE_FIXTURE}
    ${CMAKE_SOURCE_DIR}/tests/support/service_fixture_win32.cpp)
  target_link_libraries(ql_test_services PUBLIC ql_platform_win32 advapi32)
  target_compile_definitions(ql_test_services PRIVATE
    QL_TEST_SERVICE_EXE="$<TARGET_FILE:ql_test_service>")
  add_dependencies(ql_test_services ql_test_service)
else()
  add_library(ql_test_services STATIC ${QL_SERVICE_FIXTURE}
    ${CMAKE_SOURCE_DIR}/tests/support/service_fixture_memory.cpp)
  target_link_libraries(ql_test_services PUBLIC ql_platform)
endif()

ql_add_test(service_contract_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_contract_test.cpp
  LIBS ql_test_services)
