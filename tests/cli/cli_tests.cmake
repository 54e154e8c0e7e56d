# The companion's portable part against the in-memory platform.
if(NOT QL_WINDOWS)
  add_library(ql_cli_test_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/cli_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp)
  target_link_libraries(ql_cli_test_fixture PUBLIC ql_cli_core ql_platform ql_engine_test_support)
  foreach(t arguments commands conventions converge envelope fixture plan records restore_point selection status trail
          views)
    ql_add_test(cli_${t}_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp
      LIBS ql_cli_test_fixture)
  endforeach()
  # The Group Policy files: golden files and Samba's parsers are read from
  # the source tree.
  ql_add_test(cli_gpo_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gpo_test.cpp
    LIBS ql_cli_test_fixture)
  target_compile_definitions(cli_gpo_test PRIVATE QL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The source conventions (which folder may include what) read the source
  # tree.
  target_compile_definitions(cli_conventions_test PRIVATE QL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
