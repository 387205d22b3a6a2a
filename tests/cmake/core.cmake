lumarex_test(core_tests unit
  SOURCES
    unit/core/async_broadcast_test.cpp
    unit/core/async_test.cpp
    unit/core/on_worker_test.cpp
    unit/core/change_notifier_test.cpp
    unit/core/files_test.cpp
    unit/core/own_json_test.cpp
    unit/core/programs_test.cpp
    unit/core/random_uuid_test.cpp
    unit/core/shortened_text_test.cpp
    unit/core/timers_test.cpp
    unit/core/trim_white_space_test.cpp
    unit/core/utf16_test.cpp
  LIBS lumarex_core lumarex_core_testing lumarex_engine_testing)
