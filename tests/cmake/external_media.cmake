lumarex_test(external_media_tests unit
  SOURCES
    unit/services/external_media/external_media_open_test.cpp
    unit/services/external_media/external_media_service_test.cpp
  LIBS lumarex_services lumarex_core_testing lumarex_engine_testing)
