# lumarex-library kind FILE...: the media kind, MIME type and hidden state of
# file names, as the local library judges them; lumarex-library list
# [--stream] DIR: the media items of a folder listed as an album;
# lumarex-library scan DIR [--support DIR2]: the albums the store finds in DIR.
add_executable(lumarex-library library/library_main.cpp)
target_link_libraries(lumarex-library PRIVATE lumarex_models lumarex_services)
# `list` reads image capture times through the killable worker beside it.
add_dependencies(lumarex-library lumarex-worker)
set_target_properties(lumarex-library PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-library)
