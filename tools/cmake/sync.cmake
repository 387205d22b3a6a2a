# lumarex-sync [--home DIR] COMMAND: the app's composition root without a
# window over one home (sign-in, run-until-idle, status, stop, dump), for
# trying sync between two homes and for the end-to-end tests. No GTK.
add_executable(lumarex-sync sync/sync_main.cpp)
target_link_libraries(lumarex-sync PRIVATE lumarex_startup)
add_dependencies(lumarex-sync lumarex-worker)
set_target_properties(lumarex-sync PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-sync)
# The test options (--clock-offset) exist only in a build with test hooks.
if(LUMAREX_TEST_HOOKS)
  target_compile_definitions(lumarex-sync PRIVATE LUMAREX_TEST_HOOKS)
endif()
