# Timed CLI: the WebDAV transport's uploads and downloads against Apache on
# loopback, beside the curl program with the same header (256 MiB each way).
if(TARGET lumarex_storage_peers)
  add_executable(webdav_transfer webdav_transfer.cpp)
  lumarex_warnings(webdav_transfer)
  target_link_libraries(webdav_transfer PRIVATE lumarex_services lumarex_storage_peers)
  set_target_properties(webdav_transfer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
