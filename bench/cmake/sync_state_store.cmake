# The sync state box with 100,000 media records: first write, bare open,
# restore, a throttled write of 1,000 changes and the records' memory.
add_executable(sync_state_store sync_state_store.cpp)
lumarex_warnings(sync_state_store)
target_link_libraries(sync_state_store PRIVATE lumarex_providers lumarex_core_testing lumarex_bench_support)
set_target_properties(sync_state_store PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
