lumarex_test(l10n_tests unit
  SOURCES
    unit/l10n/app_localizations_test.cpp
    unit/l10n/generator_test.cpp
    unit/l10n/markup_escape_test.cpp
    unit/l10n/plural_rules_test.cpp
  LIBS lumarex_l10n PkgConfig::GTK3)
target_compile_definitions(l10n_tests PRIVATE
  LUMAREX_L10N_GENERATOR="${PROJECT_SOURCE_DIR}/tools/l10n/generate_catalogue.py"
  LUMAREX_L10N_DATA_DIR="${PROJECT_SOURCE_DIR}/app/l10n/data")

lumarex_test(l10n_tool_tests unit
  SOURCES unit/l10n/lumarex_l10n_tool_test.cpp
  LIBS lumarex_l10n)
add_dependencies(l10n_tool_tests lumarex-l10n)
target_compile_definitions(l10n_tool_tests PRIVATE LUMAREX_L10N_TOOL="$<TARGET_FILE:lumarex-l10n>")
