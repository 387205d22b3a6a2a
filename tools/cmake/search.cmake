# lumarex-search parse [OPTIONS] (QUERY | --lines): what a line of search
# text means, as JSON.
add_executable(lumarex-search search/search_main.cpp)
target_link_libraries(lumarex-search PRIVATE lumarex_models)
set_target_properties(lumarex-search PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMAREX_TOOLS_DIR})
lumarex_warnings(lumarex-search)
