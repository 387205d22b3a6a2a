# lumarex-codec: encodes and decodes values of the standard message codec.
add_executable(lumarex-codec codec/codec_main.cpp)
target_link_libraries(lumarex-codec PRIVATE lumarex_engine)
set_target_properties(lumarex-codec PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-codec)
