lumarex_test(theme_tests unit
  SOURCES
    unit/themes/lumarex_theme_test.cpp
    unit/themes/theme_css_test.cpp
    unit/themes/theme_extensions_test.cpp
    unit/themes/theme_lerp_test.cpp
  LIBS lumarex_themes)
target_compile_definitions(theme_tests PRIVATE LUMAREX_THEME_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/themes")

# The UI test harness: real widgets in a real window under Xvfb.
add_library(lumarex_ui_test_support STATIC ui/support/ui_test.cpp ui/support/layout_check.cpp
  ui/support/window_manager.cpp)
target_include_directories(lumarex_ui_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_ui_test_support PUBLIC lumarex_ui GTest::gtest X11::X11)
lumarex_warnings(lumarex_ui_test_support gtk)

lumarex_test(ui_toolkit_tests ui
  SOURCES
    ui/toolkit/animation_test.cpp
    ui/toolkit/dialog_test.cpp
    ui/toolkit/harness_test.cpp
    ui/toolkit/layers_test.cpp
    ui/toolkit/layout_check_test.cpp
    ui/toolkit/messages_test.cpp
    ui/toolkit/navigator_test.cpp
    ui/toolkit/platform_brightness_test.cpp
    fakes/fake_settings_portal.cpp
    ui/toolkit/screen_helpers_test.cpp
    ui/toolkit/text_binding_test.cpp
    ui/toolkit/theme_host_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_core_testing)

# The gallery tool run as a separate process for each theme choice.
lumarex_test(ui_gallery_tests e2e
  SOURCES e2e/ui_gallery/gallery_screenshot_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
target_compile_definitions(ui_gallery_tests PRIVATE LUMAREX_TOOLS_DIR="${LUMAREX_TOOLS_DIR}")
add_dependencies(ui_gallery_tests lumarex-ui-gallery)

# The gallery's screens mounted in-process, for the layout check.
lumarex_test(ui_gallery_layout_tests ui
  SOURCES ui/ui_gallery/gallery_layout_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui_gallery_pages lumarex_ui lumarex_core)
