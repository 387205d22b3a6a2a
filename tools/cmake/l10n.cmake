# lumarex-l10n: render a catalogue text, or check the catalogue for gaps.
add_executable(lumarex-l10n l10n/lumarex_l10n.cpp)
target_link_libraries(lumarex-l10n PRIVATE lumarex_l10n)
set_target_properties(lumarex-l10n PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-l10n)
