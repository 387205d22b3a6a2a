# The trash over real folders and real boxes: records, retention, moves in
# and out (across file systems in a private mount namespace).
lumarex_test(trash_tests unit
  SOURCES
    unit/repositories/trash_records_test.cpp
    unit/services/library/trash_service_test.cpp
  LIBS lumarex_services lumarex_core_testing)
