# The program's size budget: the stripped quietlynx.exe at most 290 KB. The
# check prints the largest contributors from the link map, so that a build
# over budget says what grew.
find_program(QL_PYTHON3 python3)
if(QL_PYTHON3 AND QL_WINDOWS)
  add_test(NAME quietlynx_size_budget COMMAND ${QL_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_size.py
    --strip ${CMAKE_STRIP} --limit 296960
    --map ${CMAKE_BINARY_DIR}/app/quietlynx.map $<TARGET_FILE:quietlynx>)
endif()

# The replacements that keep the standard library's exception classes out of
# the program, in a test of their own: they must still throw.
if(QL_WINDOWS)
  ql_add_test(library_throws_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_throws_test.cpp ${CMAKE_SOURCE_DIR}/app/library_throws.cpp)
endif()
