lumarex_test(boxes_tests unit
  SOURCES
    unit/core/async_queue_test.cpp
    unit/storage/box_store/box_codec_test.cpp
    unit/storage/box_store/box_hostile_files_test.cpp
    unit/storage/box_store/box_store_test.cpp
    unit/storage/box_store/boxdump_test.cpp
    unit/storage/instance/instance_test.cpp
    unit/storage/instance/install_marker_test.cpp
    unit/storage/preferences/json_preferences_store_test.cpp
  LIBS lumarex_screen_logic)

# The second process of the instance lock tests.
add_executable(instance_lock_child unit/storage/instance/instance_lock_child.cpp)
target_link_libraries(instance_lock_child PRIVATE lumarex_screen_logic)
set_target_properties(instance_lock_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TESTS_DIR})
lumarex_warnings(instance_lock_child)
add_dependencies(boxes_tests instance_lock_child)

# The dump tool is run as a real program.
target_compile_definitions(boxes_tests PRIVATE LUMAREX_BOXDUMP="$<TARGET_FILE:lumarex-boxdump>")
add_dependencies(boxes_tests lumarex-boxdump)

# Process-wide state, set up once: a binary of its own.
lumarex_test(app_preferences_tests unit
  SOURCES unit/storage/instance/app_preferences_test.cpp
  LIBS lumarex_screen_logic)
add_dependencies(app_preferences_tests instance_lock_child)
