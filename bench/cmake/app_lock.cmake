# Timed CLI: one PIN derivation beside the openssl program, and unlockWithPin
# end to end against gnome-keyring on a private bus (the keyring peer of the
# tests, so only with the tests).
if(TARGET lumarex_secret_service_peer)
  add_executable(app_lock app_lock.cpp)
  lumarex_warnings(app_lock)
  target_link_libraries(app_lock PRIVATE lumarex_providers lumarex_secret_service_peer lumarex_engine_testing)
  set_target_properties(app_lock PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
