lumarex_test(engine_tests unit
  SOURCES
    unit/engine/channel_test.cpp
    unit/engine/codec_tool_test.cpp
    unit/engine/standard_codec_test.cpp
    unit/engine/value_text_test.cpp
  LIBS lumarex_engine lumarex_core)
target_compile_definitions(engine_tests PRIVATE LUMAREX_CODEC_TOOL="$<TARGET_FILE:lumarex-codec>")
add_dependencies(engine_tests lumarex-codec)
