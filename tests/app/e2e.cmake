# quietlynx.exe itself, run under Wine with numbers on its command line.
if(QL_WINDOWS AND TARGET quietlynx)
  ql_add_test(command_line_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_e2e_test.cpp
    LIBS ql_platform_win32 ql_planting shlwapi)
  target_compile_definitions(command_line_e2e_test PRIVATE
    QL_PROGRAM_PATH="$<TARGET_FILE:quietlynx>")
  add_dependencies(command_line_e2e_test quietlynx)
  # Run again with the prefix reporting Windows 7 and 10 (scripts/test.sh).
  set_tests_properties(command_line_e2e_test PROPERTIES LABELS e2e)
endif()
