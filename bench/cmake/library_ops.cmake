# Timed CLI: importing files into an album, then moving them to another album
# on the same file system and, when run as root, onto a tmpfs.
add_executable(library_ops library_ops.cpp)
lumarex_warnings(library_ops)
target_link_libraries(library_ops PRIVATE lumarex_repositories)
set_target_properties(library_ops PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
