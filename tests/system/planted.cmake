# Stand-ins planted where Windows would look before the system folder (the
# current directory, the program's own folder): each leaves a note beside
# itself when it is run or loaded, so a test can tell that it never was.
if(QL_WINDOWS)
  add_executable(planted_program WIN32 ${CMAKE_CURRENT_LIST_DIR}/planted_program.cpp)
  add_library(planted_library SHARED ${CMAKE_CURRENT_LIST_DIR}/planted_library.cpp)
  set_target_properties(planted_library PROPERTIES PREFIX "")

  add_library(ql_planting STATIC ${CMAKE_CURRENT_LIST_DIR}/planting.cpp)
  target_link_libraries(ql_planting PUBLIC ql_platform_win32 ${QL_GTEST})
  target_compile_definitions(ql_planting PUBLIC
    QL_PLANTED_PROGRAM="$<TARGET_FILE:planted_program>"
    QL_PLANTED_LIBRARY="$<TARGET_FILE:planted_library>")
  add_dependencies(ql_planting planted_program planted_library)

  # In-process: the engine's program starts and the libraries the window
  # layer loads, with the program's manifest.
  ql_add_test(planted_in_process_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/planted_in_process_test.cpp $<TARGET_OBJECTS:ql_res_manifest>
    LIBS ql_planting ql_engine)
  set_tests_properties(planted_in_process_test PROPERTIES RESOURCE_LOCK wine_prefix_catalog)

  # quietlynx.exe itself, copied into a folder of stand-ins and started
  # from another.
  ql_add_test(planted_program_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/planted_program_e2e_test.cpp
    LIBS ql_planting)
  target_compile_definitions(planted_program_e2e_test PRIVATE
    QL_PROGRAM_PATH="$<TARGET_FILE:quietlynx>")
  add_dependencies(planted_program_e2e_test quietlynx)
  # Run again with the prefix reporting Windows 7 and 10 (scripts/test.sh).
  set_tests_properties(planted_program_e2e_test PROPERTIES
    RESOURCE_LOCK wine_prefix_catalog LABELS e2e)
endif()

# Both programs where the system has no SetDefaultDllDirectories: copies whose
# lookup of it fails, beside stand-ins for what they load late.
if(QL_WINDOWS)
  ql_add_test(hidden_safe_search_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hidden_safe_search_e2e_test.cpp
    LIBS ql_planting)
  target_compile_definitions(hidden_safe_search_e2e_test PRIVATE
    QL_PROGRAM_PATH="$<TARGET_FILE:quietlynx>" QL_COMPANION_PATH="$<TARGET_FILE:quietlynx-cli>")
  add_dependencies(hidden_safe_search_e2e_test quietlynx quietlynx-cli)
  set_tests_properties(hidden_safe_search_e2e_test PROPERTIES
    RESOURCE_LOCK wine_prefix_catalog LABELS e2e)
endif()

# The start calls themselves, in the relay trace of a probe that makes
# every start the programs make: CreateProcessW, never ShellExecute*.
if(QL_WINDOWS)
  find_program(QL_PYTHON3_FOR_TRACE python3)
  add_executable(start_calls_probe ${CMAKE_CURRENT_LIST_DIR}/start_calls_probe.cpp)
  target_link_libraries(start_calls_probe PRIVATE ql_planting ql_engine)
  if(QL_PYTHON3_FOR_TRACE)
    add_test(NAME start_calls_trace_test COMMAND ${QL_PYTHON3_FOR_TRACE}
      ${CMAKE_CURRENT_LIST_DIR}/start_calls_trace_test.py ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh
      $<TARGET_FILE:start_calls_probe>)
    set_tests_properties(start_calls_trace_test PROPERTIES RESOURCE_LOCK wine_prefix_catalog)
  endif()
endif()
