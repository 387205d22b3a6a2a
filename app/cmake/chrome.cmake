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
