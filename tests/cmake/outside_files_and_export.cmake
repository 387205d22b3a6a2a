lumarex_test(export_library_dialog_ui_tests ui
  SOURCES ui/features/export_library/export_library_dialog_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui)
# Files opened from outside on a real navigator, over a real library.
lumarex_test(external_media_viewer_ui_tests ui
  SOURCES ui/screens/external/external_media_viewer_test.cpp
  LIBS lumarex_ui_test_support lumarex_core_testing lumarex_engine_testing)
target_include_directories(external_media_viewer_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The camera-roll prompts and the download scrim around a real navigator.
lumarex_test(camera_prompt_hosts_ui_tests ui
  SOURCES ui/app/camera_prompts/camera_prompt_hosts_test.cpp
  LIBS lumarex_ui_test_support lumarex_core_testing)
target_include_directories(camera_prompt_hosts_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
