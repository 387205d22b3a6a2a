lumarex_test(components_unit_tests unit
  SOURCES
    unit/components/menu_placement_test.cpp
    unit/components/pull_down_test.cpp
    unit/components/type_ahead_test.cpp
  LIBS lumarex_ui lumarex_core)

lumarex_test(components_ui_tests ui
  SOURCES
    ui/components/components_test.cpp
    ui/components/dropdown_test.cpp
    ui/components/frames_test.cpp
    ui/components/pull_down_to_close_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_core)
