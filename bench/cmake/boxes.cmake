# Box store open, put latency and compaction, and the open side by side with
# SQLite read into memory; a batch of preference keys.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
lumarex_bench(boxes_bench SOURCES boxes_bench.cpp LIBS lumarex_core PkgConfig::SQLITE3)
