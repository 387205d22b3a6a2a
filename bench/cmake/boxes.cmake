# Box store open, put latency and compaction, and the open side by side with
# SQLite read into memory; a batch of preference keys.
lumarex_bench(boxes_bench SOURCES boxes_bench.cpp LIBS lumarex_screen_logic PkgConfig::SQLITE3)
