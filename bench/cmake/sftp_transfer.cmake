# Timed CLI: one large file up and down through the SFTP transport against
# sshd on 127.0.0.1 beside scp in the same run, and the upload write sizes.
if(TARGET lumarex_storage_peers)
  add_executable(sftp_transfer sftp_transfer.cpp)
  lumarex_warnings(sftp_transfer)
  target_include_directories(sftp_transfer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(sftp_transfer PRIVATE lumarex_services lumarex_storage_peers PkgConfig::LIBSSH)
  set_target_properties(sftp_transfer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
endif()
