# The place list writer, for tests and the converter (never the app).
add_library(lumarex_gazetteer_writer STATIC gazetteer/gazetteer_writer.cpp)
target_include_directories(lumarex_gazetteer_writer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex_gazetteer_writer PUBLIC lumarex_models)
lumarex_warnings(lumarex_gazetteer_writer)

# lumarex-places lookup [--gazetteer FILE] [--] LAT LON | --lines: the place
# the app names for a position; lumarex-places check FILE: whether the app
# reads a list. Without --gazetteer it reads the list under
# $LUMAREX_ASSET_DIR, else the build tree's assets.
add_executable(lumarex-places gazetteer/places_main.cpp gazetteer/json_text.cpp)
target_include_directories(lumarex-places PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumarex-places PRIVATE lumarex_models)
# lumarex-places index DIR [--support DIR2]: the app's location indexer over
# DIR listed as one album, reading positions through the killable worker
# beside it.
target_sources(lumarex-places PRIVATE gazetteer/places_index.cpp)
target_link_libraries(lumarex-places PRIVATE lumarex_services)
target_link_options(lumarex-places PRIVATE -Wl,--as-needed)
add_dependencies(lumarex-places lumarex-worker)
target_compile_definitions(lumarex-places PRIVATE
  LUMAREX_BUILD_ASSET_DIR="${LUMAREX_RUNTIME_DIR}/data/lumarex_assets/assets")
set_target_properties(lumarex-places PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-places)
# The build tree's assets hold the shipped list it reads by default.
if(TARGET lumarex_assets)
  add_dependencies(lumarex-places lumarex_assets)
endif()

# The converter from GeoNames tables to the place list and its manifest, run
# by hand through gazetteer/build-asset.sh (never by the build).
add_library(lumarex_gazetteer_convert STATIC
  gazetteer/convert/conversion_manifest.cpp
  gazetteer/convert/geonames_conversion.cpp
)
target_link_libraries(lumarex_gazetteer_convert PUBLIC lumarex_gazetteer_writer)
lumarex_warnings(lumarex_gazetteer_convert)
add_executable(lumarex-gazetteer-convert gazetteer/convert/convert_main.cpp)
target_link_libraries(lumarex-gazetteer-convert PRIVATE lumarex_gazetteer_convert)
set_target_properties(lumarex-gazetteer-convert PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-gazetteer-convert)
