# lumarex-boxdump FILE: the live entries of a box file as JSON lines.
add_executable(lumarex-boxdump boxdump/boxdump_main.cpp)
target_link_libraries(lumarex-boxdump PRIVATE lumarex_storage)
set_target_properties(lumarex-boxdump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-boxdump)
