# The crop rectangle, the wallpaper framing and the small rules of the
# picture edits.
lumarex_test(crop_geometry_tests unit
  SOURCES
    unit/common/crop/crop_rect_test.cpp
    unit/common/crop/crop_overlay_geometry_test.cpp
    unit/common/crop/wallpaper_viewport_test.cpp
    unit/common/crop/picture_edit_rules_test.cpp
  LIBS lumarex_screen_logic)
