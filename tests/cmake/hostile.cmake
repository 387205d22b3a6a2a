# Hostile files where the app and the runner keep their own: the shapes, a
# child process with a deadline to run each case in, and the cases.
add_library(lumarex_hostile_support STATIC support/hostile/bounded_child.cpp support/hostile/hostile_fixture.cpp)
target_include_directories(lumarex_hostile_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
lumarex_warnings(lumarex_hostile_support)

lumarex_test(hostile_file_tests unit
  SOURCES unit/core/own_file_test.cpp
  LIBS lumarex_hostile_support lumarex_core lumarex_runner_rules)

# Whole starts, one per child process.
lumarex_test(hostile_startup_tests unit
  SOURCES unit/startup/hostile_startup_test.cpp
  LIBS lumarex_hostile_support lumarex_ui lumarex_core)
