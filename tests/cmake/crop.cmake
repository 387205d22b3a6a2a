# The crop rectangle, the wallpaper framing and the small rules of the
# picture edits.
lumarex_test(crop_geometry_tests unit
  SOURCES
    unit/screen_logic/crop/crop_rect_test.cpp
    unit/screen_logic/crop/crop_overlay_geometry_test.cpp
    unit/screen_logic/crop/wallpaper_viewport_test.cpp
    unit/screen_logic/crop/picture_edit_rules_test.cpp
  LIBS lumarex_screen_logic)
