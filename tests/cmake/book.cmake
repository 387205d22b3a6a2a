# The photo book's pages, spreads, page turn, curl mesh and picture sources,
# without a display.
lumarex_test(book_tests unit
  SOURCES
    unit/screen_logic/book/book_model_test.cpp
    unit/screen_logic/book/book_photo_sources_test.cpp
    unit/screen_logic/book/page_curl_mesh_test.cpp
    unit/screen_logic/book/page_turn_test.cpp
  LIBS lumarex_screen_logic)

# The page curl on Cairo and the book view in a real app root under Xvfb.
lumarex_test(book_ui_tests ui
  SOURCES
    unit/media/image/image_test_support.cpp
    ui/screens/book/page_curl_painter_test.cpp
    ui/screens/book/photo_book_view_test.cpp
  LIBS lumarex_ui_test_support lumarex_core_testing)
target_compile_definitions(book_ui_tests PRIVATE
  LUMAREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LUMAREX_IMAGE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures/media")
