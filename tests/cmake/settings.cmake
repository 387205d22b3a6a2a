lumarex_test(settings_tests unit
  SOURCES
    unit/settings/settings_provider_test.cpp
    unit/settings/settings_tables_test.cpp
  LIBS lumarex_providers lumarex_core_testing)
lumarex_test(display_preferences_tests unit
  SOURCES
    unit/settings/display_enumerations_test.cpp
  LIBS lumarex_providers lumarex_screen_logic)
lumarex_test(settings_neighbours_tests unit
  SOURCES
    unit/settings/neighbours_test.cpp
  LIBS lumarex_providers)
lumarex_test(locale_and_folder_tests unit
  SOURCES
    unit/settings/locale_and_folder_test.cpp
  LIBS lumarex_providers)
