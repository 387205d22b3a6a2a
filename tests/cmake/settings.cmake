lumarex_test(settings_tests unit
  SOURCES
    unit/providers/settings/settings_provider_test.cpp
    unit/providers/settings/settings_tables_test.cpp
  LIBS lumarex_providers lumarex_core_testing)
lumarex_test(display_preferences_tests unit
  SOURCES
    unit/models/display_enumerations_test.cpp
  LIBS lumarex_providers lumarex_screen_logic)
lumarex_test(settings_neighbours_tests unit
  SOURCES
    unit/models/neighbours_test.cpp
  LIBS lumarex_providers)
lumarex_test(locale_and_folder_tests unit
  SOURCES
    unit/media/library/locale_and_folder_test.cpp
  LIBS lumarex_providers)
