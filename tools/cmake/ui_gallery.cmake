# lumarex-ui-gallery: the toolkit's pieces in a chosen theme, with screenshots.
# A developer tool: built into the tools folder, never installed.
add_executable(lumarex-ui-gallery ui_gallery/gallery_main.cpp)
target_link_libraries(lumarex-ui-gallery PRIVATE lumarex_ui)
set_target_properties(lumarex-ui-gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-ui-gallery)
