# lumarex-library kind FILE...: the media kind, MIME type and hidden state of
# file names, as the local library judges them.
add_executable(lumarex-library library/library_main.cpp)
target_link_libraries(lumarex-library PRIVATE lumarex_models)
set_target_properties(lumarex-library PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-library)
