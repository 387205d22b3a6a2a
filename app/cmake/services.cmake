# Desktop services: killable worker, export, wallpaper, network status.
target_sources(lumarex_core PRIVATE
  services/export/export_files.cpp
  services/export/export_naming.cpp
  services/export/library_export.cpp
  services/export/media_export_service.cpp
  services/network/network_manager_connectivity.cpp
  services/network/network_status_monitor.cpp
  services/network/network_transport.cpp
  services/wallpaper/linux_wallpaper_setter.cpp
  services/wallpaper/wallpaper_copies.cpp
  services/wallpaper/wallpaper_service.cpp
  services/worker/killable_worker.cpp
)
target_link_libraries(lumarex_core PUBLIC ${CMAKE_DL_LIBS})

# The desktop picture is rendered with libvips.
if(NOT TARGET PkgConfig::VIPS)
  pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET GLOBAL vips-cpp)
endif()
target_sources(lumarex_core PRIVATE common/image/wallpaper_render.cpp)
target_link_libraries(lumarex_core PUBLIC PkgConfig::VIPS)

# The desktop's folder and save dialogs for exports.
target_sources(lumarex_ui PRIVATE ui/desktop/export_dialogs.cpp)
