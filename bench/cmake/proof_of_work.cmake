# Timed CLI: the registration proof of work on one core.
add_executable(proof_of_work proof_of_work.cpp)
lumarex_warnings(proof_of_work)
target_link_libraries(proof_of_work PRIVATE lumarex_screen_logic OpenSSL::Crypto)
set_target_properties(proof_of_work PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_BENCH_DIR})
