# The main dialog in-process under Wine: Wine's registry and services, the
# in-memory system and prompts.
if(QL_WINDOWS)
  add_library(ql_main_dialog_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/main_dialog_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_dialog_registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_dialog_services.cpp
    ${CMAKE_CURRENT_LIST_DIR}/time_service.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/service_spy.cpp)
  target_link_libraries(ql_main_dialog_test_support PUBLIC ql_ui ql_platform_win32 ql_engine_test_support ${QL_GTEST})
  foreach(t main_dialog_tree_test main_dialog_status_test main_dialog_commands_test main_dialog_windows10_test)
    ql_add_test(${t}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp $<TARGET_OBJECTS:ql_res> $<TARGET_OBJECTS:ql_res_manifest>
      LIBS ql_main_dialog_test_support)
    # They change the catalog's keys and services of the one prefix.
    set_tests_properties(${t} PROPERTIES RESOURCE_LOCK wine_prefix_catalog)
  endforeach()
  # The policies of Windows 10 and 11 again in the 64-bit prefix, where the
  # machine policies are reached in the 64-bit view (scripts/test.sh).
  set_tests_properties(main_dialog_windows10_test PROPERTIES LABELS wow64)
endif()
