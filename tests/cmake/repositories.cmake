# The stores of per-item marks and derived data, against real boxes.
lumarex_test(repositories_tests unit
  SOURCES
    unit/repositories/mark_stores_test.cpp
  LIBS lumarex_repositories lumarex_core_testing)
