# quietlynx-cli.exe itself under Wine, run as a child process by each test,
# against the prefix's real registry and service manager. Every such test
# links the child-process and prefix helpers and is told where the built
# program is; E2E ones run again with the prefix reporting Windows 7 and 10
# (scripts/test.sh).
if(QL_WINDOWS AND TARGET quietlynx-cli)
  function(ql_add_cli_wine_test name)
    cmake_parse_arguments(T "E2E" "" "SOURCES;LIBS;DEFINES" ${ARGN})
    ql_add_test(${name}
      SOURCES ${T_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine_process.cpp
              ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine_snapshot.cpp
      LIBS ${T_LIBS} ql_engine_test_support shlwapi shell32 advapi32)
    target_compile_definitions(${name} PRIVATE QL_CLI_PATH="$<TARGET_FILE:quietlynx-cli>" ${T_DEFINES})
    add_dependencies(${name} quietlynx-cli)
    if(T_E2E)
      set_tests_properties(${name} PROPERTIES LABELS e2e)
    endif()
  endfunction()

  # The commands against prepared prefixes: stdout, stderr, exit codes,
  # backups and undo.
  ql_add_cli_wine_test(cli_wine_test E2E
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_wine_test.cpp ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_records.cpp
    LIBS ql_cli_core ql_engine ql_app ql_platform_win32)
  # The long tables (every id on every before-state, every JSON document,
  # random systems) run once, in the Windows XP prefix, as a test of their
  # own; the end-to-end runs as Windows 7 and 10 and in the 64-bit prefix take
  # the rest of the file.
  set(QL_CLI_LONG_TABLES
    "CliWine.EveryIdConvergesOnEveryBeforeState:CliWine.EveryJsonDocumentParsesStrictly:CliWine.BackupApplyUndoLeavesEverythingAsBeforeOnRandomSystems")
  set_tests_properties(cli_wine_test PROPERTIES ENVIRONMENT "GTEST_FILTER=-${QL_CLI_LONG_TABLES}")
  add_test(NAME cli_tables_wine_test COMMAND cli_wine_test "--gtest_filter=${QL_CLI_LONG_TABLES}")
  set_tests_properties(cli_tables_wine_test PROPERTIES TIMEOUT 900)

  # What a user without administrator rights can write: forged and changed
  # backups, the backup key's permissions, oversized backups, option values,
  # output that could be forged.
  ql_add_cli_wine_test(cli_trust_wine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/trust_wine_test.cpp ${CMAKE_SOURCE_DIR}/tests/support/wine_unix.cpp
    LIBS ql_cli_core ql_engine ql_app ql_platform_win32 shell32)
  # A full disk (a small filled tmpfs, where the tests run as root) for the
  # backup that cannot be written whole.
  set(QL_FULL_DISK ${CMAKE_BINARY_DIR}/full-disk)
  add_test(NAME full_disk_mount COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/full-disk.sh mount ${QL_FULL_DISK})
  add_test(NAME full_disk_umount COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/full-disk.sh umount ${QL_FULL_DISK})
  set_tests_properties(full_disk_mount PROPERTIES FIXTURES_SETUP full_disk)
  set_tests_properties(full_disk_umount PROPERTIES FIXTURES_CLEANUP full_disk)
  set_tests_properties(cli_trust_wine_test PROPERTIES FIXTURES_REQUIRED full_disk
    ENVIRONMENT "QL_FULL_DISK=Z:${QL_FULL_DISK}")

  # The Group Policy export: the files read back and carried out against
  # what apply does, on the prefix's registry and services.
  ql_add_cli_wine_test(cli_gpo_wine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gpo_wine_test.cpp
    LIBS ql_cli_core ql_companion_win32 ql_engine ql_app ql_platform_win32
    DEFINES QL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

  # On a real console (conhost, so it needs the display scripts/test.sh
  # provides): what appears on the screen buffers.
  ql_add_cli_wine_test(cli_console_wine_test E2E
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_wine_test.cpp
    LIBS ql_engine)
endif()

# Every registry tweak in the 64-bit prefix against the same tweak in the XP
# one: the XP run (the main suite) records, the run in the 64-bit prefix
# (label wow64, scripts/test.sh) compares.
if(QL_WINDOWS AND TARGET quietlynx-cli AND TARGET quietlynx)
  ql_add_cli_wine_test(cli_wow64_table_wine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wow64_table_wine_test.cpp
    DEFINES QL_PROGRAM_PATH="$<TARGET_FILE:quietlynx>" QL_XP_RECORD="${CMAKE_BINARY_DIR}/wow64-table-xp.txt")
  add_dependencies(cli_wow64_table_wine_test quietlynx)
  set_tests_properties(cli_wow64_table_wine_test PROPERTIES LABELS wow64)
endif()

# Links, second names and other users' files where the companion writes or
# reads: planted with the host's own ln and chown, which Wine starts.
if(QL_WINDOWS AND TARGET quietlynx-cli)
  ql_add_cli_wine_test(cli_links_wine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_wine_test.cpp ${CMAKE_SOURCE_DIR}/tests/support/wine_unix.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/users_change.cpp
    LIBS ql_platform_win32 advapi32)
endif()
