lumarex_test(components_unit_tests unit
  SOURCES
    unit/ui/widgets/menu_placement_test.cpp
    unit/ui/widgets/pull_down_test.cpp
    unit/ui/widgets/type_ahead_test.cpp
  LIBS lumarex_ui)

lumarex_test(components_ui_tests ui
  SOURCES
    ui/widgets/components_test.cpp
    ui/widgets/dialog_action_row_test.cpp
    ui/widgets/dropdown_test.cpp
    ui/widgets/frames_test.cpp
    ui/widgets/pull_down_to_close_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)

# The gallery tool with the components, run as its own process.
lumarex_test(components_gallery_tests e2e
  SOURCES e2e/ui_gallery/gallery_components_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
target_compile_definitions(components_gallery_tests PRIVATE LUMAREX_TOOLS_DIR="${LUMAREX_TOOLS_DIR}")
add_dependencies(components_gallery_tests lumarex-ui-gallery)
