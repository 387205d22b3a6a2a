# lumarex-occasions detect FILE.json: home and occasion detection over a
# library given as JSON, printed in the forms the occasion cache stores.
add_executable(lumarex-occasions occasions/occasions_main.cpp)
target_link_libraries(lumarex-occasions PRIVATE lumarex_models)
set_target_properties(lumarex-occasions PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-occasions)
