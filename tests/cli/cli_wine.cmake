# quietlynx-cli.exe itself under Wine, against the prefix's real registry and
# service manager.
if(QL_WINDOWS AND TARGET quietlynx-cli)
  ql_add_test(cli_wine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_wine_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_process.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_snapshot.cpp
    LIBS ql_engine ql_app ql_platform_win32 shlwapi advapi32)
  target_compile_definitions(cli_wine_test PRIVATE QL_CLI_PATH="$<TARGET_FILE:quietlynx-cli>")
  add_dependencies(cli_wine_test quietlynx-cli)
  # Run again with the prefix reporting Windows 7 and 10 (scripts/test.sh).
  set_tests_properties(cli_wine_test PROPERTIES LABELS e2e)
endif()

# The Group Policy export under Wine: the files read back and carried out
# against what apply does, on the prefix's registry and services.
if(QL_WINDOWS AND TARGET quietlynx-cli)
  ql_add_test(cli_gpo_wine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gpo_wine_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_process.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_snapshot.cpp
            ${CMAKE_SOURCE_DIR}/cli/win32_gpo_files.cpp
    LIBS ql_cli_core ql_engine ql_app ql_platform_win32 shlwapi advapi32)
  target_compile_definitions(cli_gpo_wine_test PRIVATE QL_CLI_PATH="$<TARGET_FILE:quietlynx-cli>"
                             QL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(cli_gpo_wine_test quietlynx-cli)
endif()

# quietlynx-cli.exe on a real console (conhost, so it needs the display
# scripts/test.sh provides): what appears on the screen buffers.
if(QL_WINDOWS AND TARGET quietlynx-cli)
  ql_add_test(cli_console_wine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_wine_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_process.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_snapshot.cpp
    LIBS ql_engine shlwapi advapi32)
  target_compile_definitions(cli_console_wine_test PRIVATE QL_CLI_PATH="$<TARGET_FILE:quietlynx-cli>")
  add_dependencies(cli_console_wine_test quietlynx-cli)
  set_tests_properties(cli_console_wine_test PROPERTIES LABELS e2e)
endif()
