# The killable worker's table of job kinds.
target_sources(lumarex-worker PRIVATE worker/job_table.cpp)
target_include_directories(lumarex-worker PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
