# Start-up, the composition root and the application root. The start
# sequence holds the navigator key, so it is built with the UI library.
target_sources(lumarex_ui PRIVATE
  startup/start_app.cpp
  ui/app/desktop_startup_ui.cpp
  ui/app/lumarex_app.cpp
  ui/app/settings_theme.cpp
)
