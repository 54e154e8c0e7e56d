# The secondary dialogs, created for real under Wine from the program's own
# resources. The dialog sources are compiled in directly, so these tests do
# not wait on the rest of the ui library.
if(QL_WINDOWS)
  set(secondary_dialog_support
    ${CMAKE_CURRENT_LIST_DIR}/dialog_driver.cpp
    $<TARGET_OBJECTS:ql_res> $<TARGET_OBJECTS:ql_res_manifest>)

  ql_add_test(secondary_templates_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/secondary_templates_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp
      $<TARGET_OBJECTS:ql_res> $<TARGET_OBJECTS:ql_res_manifest>
    LIBS ql_win)

  ql_add_test(legend_about_dlg_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/legend_about_dlg_test.cpp
      ${CMAKE_SOURCE_DIR}/ui/status_info_dlg.cpp
      ${CMAKE_SOURCE_DIR}/ui/about_dlg.cpp
      ${secondary_dialog_support}
    LIBS ql_win)

  ql_add_test(time_server_dlg_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/time_server_dlg_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/hklm_keys.cpp
      ${CMAKE_CURRENT_LIST_DIR}/recording_registry.cpp
      ${CMAKE_CURRENT_LIST_DIR}/time_service.cpp
      ${CMAKE_SOURCE_DIR}/tests/support/service_spy.cpp
      ${CMAKE_SOURCE_DIR}/ui/time_server_dlg.cpp
      ${CMAKE_SOURCE_DIR}/ui/option_tree_layout.cpp
      ${secondary_dialog_support}
    LIBS ql_win ql_engine)
endif()
