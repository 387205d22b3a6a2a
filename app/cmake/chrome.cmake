# The window-chrome client and the route and link rules (no display needed),
# then the frame controls and the stand-alone views.
target_sources(lumarex_core PRIVATE
  services/window_chrome/window_chrome.cpp
  services/window_chrome/window_chrome_state.cpp
  ui/routes/app_routes.cpp
)
target_link_libraries(lumarex_core PUBLIC lumarex_engine)

target_sources(lumarex_ui PRIVATE
  ui/routes/app_route_table.cpp
)
target_sources(lumarex_core PRIVATE ui/chrome/window_chrome_inset_data.cpp)
target_sources(lumarex_ui PRIVATE
  ui/chrome/caption_buttons.cpp
  ui/chrome/window_chrome_host.cpp
  ui/chrome/window_chrome_insets.cpp
  ui/chrome/window_drag_area.cpp
  ui/chrome/window_glyph_painter.cpp
)
target_sources(lumarex_ui PRIVATE ui/views/standalone/standalone_views.cpp)
