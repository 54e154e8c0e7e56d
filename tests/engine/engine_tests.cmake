# The engine's registry primitives, apply, query and restore. The primitives
# and the query/restore round trip also run under Wine against the real
# registry and service manager.
add_library(ql_engine_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/fresh_xp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/catalog_places.cpp)
target_link_libraries(ql_engine_test_support PUBLIC ql_engine ql_platform)

set(ql_engine_test_libs ql_engine ql_engine_test_support)
set(ql_engine_test_win_sources)
if(QL_WINDOWS)
  list(APPEND ql_engine_test_libs ql_test_backend)
  set(ql_engine_test_win_sources ${CMAKE_CURRENT_LIST_DIR}/support_win32_restore.cpp)
endif()

ql_add_test(registry_primitives_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_primitives_test.cpp
  LIBS ${ql_engine_test_libs})
ql_add_test(apply_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/apply_test.cpp
  LIBS ${ql_engine_test_libs})
ql_add_test(query_restore_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/query_restore_test.cpp ${ql_engine_test_win_sources}
  LIBS ${ql_engine_test_libs})
ql_add_test(view_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_table_test.cpp
  LIBS ql_engine ql_engine_test_support)
ql_add_test(catalog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_test.cpp
  LIBS ql_engine ql_engine_test_support)
# The defaults file the run command lays into a Wine prefix, read from the
# source tree: native only.
if(NOT QL_WINDOWS)
  ql_add_test(fresh_xp_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fresh_xp_test.cpp
    LIBS ql_engine_test_support)
  target_compile_definitions(fresh_xp_test PRIVATE QL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
ql_add_test(step_walk_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/step_walk_test.cpp
  LIBS ql_engine ql_engine_test_support)
