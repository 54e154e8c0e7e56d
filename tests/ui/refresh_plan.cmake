# The status refresh's plan and the unlock order, read from the tree layout
# and the catalog: portable, so natively and under Wine.
ql_add_test(refresh_plan_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/refresh_plan_test.cpp ${CMAKE_SOURCE_DIR}/ui/option_tree_layout.cpp
  LIBS ql_engine)
