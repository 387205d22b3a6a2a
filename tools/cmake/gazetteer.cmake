# The place list writer, for tests and the converter (never the app).
add_library(lumarex_gazetteer_writer STATIC gazetteer/gazetteer_writer.cpp)
target_include_directories(lumarex_gazetteer_writer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_gazetteer_writer PUBLIC lumarex_models)
lumarex_warnings(lumarex_gazetteer_writer)
