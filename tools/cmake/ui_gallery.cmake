# lumarex-ui-gallery: the toolkit's pieces in a chosen theme, with screenshots.
# A developer tool: built into the tools folder, never installed. Its pages
# are a library of their own so that the UI tests mount the same screens.
add_library(lumarex_ui_gallery_pages STATIC ui_gallery/gallery_pages.cpp ui_gallery/gallery_grid_view.cpp)
target_include_directories(lumarex_ui_gallery_pages PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_ui_gallery_pages PUBLIC lumarex_ui lumarex_core)
lumarex_warnings(lumarex_ui_gallery_pages gtk)
# The album view over a real library in a folder of its own.
target_sources(lumarex_ui_gallery_pages PRIVATE ui_gallery/gallery_album_view.cpp ui_gallery/gallery_export_library.cpp
  ui_gallery/gallery_cleanup_view.cpp)
# The map view over fixture tiles written into a private tile cache.
target_sources(lumarex_ui_gallery_pages PRIVATE ui_gallery/gallery_map_view.cpp)

add_executable(lumarex-ui-gallery ui_gallery/gallery_main.cpp)
target_link_libraries(lumarex-ui-gallery PRIVATE lumarex_ui_gallery_pages lumarex_ui)
set_target_properties(lumarex-ui-gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-ui-gallery)
