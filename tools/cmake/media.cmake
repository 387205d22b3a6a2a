# lumarex-media meta FILE: what the media readers find in one file, as JSON;
# decode, size and edit: the image codec layer on one file;
# frame and details: the frame extractor and the media details.
add_executable(lumarex-media media/media_main.cpp media/media_video_commands.cpp media/image_commands.cpp)
target_link_libraries(lumarex-media PRIVATE lumarex_services nlohmann_json::nlohmann_json)
target_include_directories(lumarex-media PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(lumarex-media lumarex-worker)
set_target_properties(lumarex-media PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-media)
