lumarex_test(services_worker_tests unit
  SOURCES unit/services/worker/killable_worker_test.cpp
  LIBS lumarex_services)
add_dependencies(services_worker_tests lumarex-worker)
target_compile_definitions(services_worker_tests PRIVATE LUMAREX_WORKER_PATH="$<TARGET_FILE:lumarex-worker>")
# The worker starts once per batch of a library scan: no media, UI or
# network library may creep into its NEEDED entries.
add_test(NAME WorkerLinks.NoMediaUiOrNetworkLibraries
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check_worker_links.py $<TARGET_FILE:lumarex-worker>)
set_tests_properties(WorkerLinks.NoMediaUiOrNetworkLibraries PROPERTIES LABELS unit TIMEOUT 60)

lumarex_test(services_export_tests unit
  SOURCES
    unit/services/export/export_naming_test.cpp
    unit/services/export/export_run_test.cpp
  LIBS lumarex_services)

lumarex_test(services_wallpaper_tests unit
  SOURCES unit/services/wallpaper/wallpaper_test.cpp
  LIBS lumarex_services)

lumarex_test(common_wallpaper_render_tests unit
  SOURCES unit/media/image/wallpaper_render_test.cpp
  LIBS lumarex_screen_logic)

lumarex_test(services_network_tests unit
  SOURCES unit/services/network/network_transport_test.cpp
  LIBS lumarex_services)

lumarex_test(services_network_peer_tests peer
  SOURCES peer/services/network/network_status_test.cpp
  LIBS lumarex_services)

lumarex_test(ui_export_dialogs_tests ui
  SOURCES ui/widgets/desktop/export_dialogs_test.cpp
  LIBS lumarex_ui)

lumarex_test(ui_file_open_dialogs_tests ui
  SOURCES ui/widgets/desktop/file_open_dialogs_test.cpp
  LIBS lumarex_ui)
