# Desktop services: killable worker, export, wallpaper, network status.
target_sources(lumarex_core PRIVATE
  services/worker/killable_worker.cpp
)
target_link_libraries(lumarex_core PUBLIC ${CMAKE_DL_LIBS})
