# Box store open, put latency and compaction; a batch of preference keys.
lumarex_bench(boxes_bench SOURCES boxes_bench.cpp LIBS lumarex_common)
