# lumarex-media meta FILE: what the media readers find in one file, as JSON;
# decode, size and edit: the image codec layer on one file.
add_executable(lumarex-media media/media_main.cpp media/image_commands.cpp)
target_link_libraries(lumarex-media PRIVATE lumarex_models nlohmann_json::nlohmann_json)
set_target_properties(lumarex-media PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-media)
