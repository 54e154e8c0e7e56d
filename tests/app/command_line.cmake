# The command line: skipping the program's name, the number reader, and the
# loop that applies the accepted numbers.
ql_add_test(command_line_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  LIBS ql_app)
