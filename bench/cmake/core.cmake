lumarex_bench(core_bench SOURCES core_bench.cpp LIBS lumarex_core)
