# Timed CLI: home and occasion detection, the fingerprint, the occasion
# cache on a real box, map pin regrouping and on-this-day over 100,000
# generated items on one core.
add_executable(occasions_bench occasions.cpp)
lumarex_warnings(occasions_bench)
target_link_libraries(occasions_bench PRIVATE lumarex_services lumarex_bench_support)
set_target_properties(occasions_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
