# Start-up, the composition root and the application root. The start
# sequence holds the navigator key, so it is built with the UI library.
target_sources(lumarex_ui PRIVATE
  startup/app_process.cpp
  startup/composition_root.cpp
  startup/desktop_area.cpp
  startup/start_app.cpp
  ui/app/clear_screens_behind_lock.cpp
  ui/app/desktop_app_parts.cpp
  ui/app/desktop_startup_ui.cpp
  ui/app/library_takeover_dialog.cpp
  ui/app/lumarex_app.cpp
  ui/app/settings_theme.cpp
  ui/app/shared_move_notice.cpp
)
