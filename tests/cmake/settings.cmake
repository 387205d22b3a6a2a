lumarex_test(settings_tests unit
  SOURCES
    unit/settings/settings_provider_test.cpp
  LIBS lumarex_core)
