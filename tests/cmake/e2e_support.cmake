# What the end-to-end tests share: real X input and screen pictures through
# the XTEST extension, the start-up probe's description read back, and the
# step runner of the stories.
add_library(lumarex_e2e_support STATIC e2e/support/x_input.cpp e2e/support/probe_dump.cpp e2e/support/story.cpp)
lumarex_warnings(lumarex_e2e_support)
target_include_directories(lumarex_e2e_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/e2e/support)
target_link_libraries(lumarex_e2e_support PRIVATE X11::X11 X11::Xtst PkgConfig::GTK3 GTest::gtest)
