# The killable worker's table of job kinds.
target_sources(lumarex-worker PRIVATE worker/job_table.cpp)
target_include_directories(lumarex-worker PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# Thumbnail hashing (services/intelligence/thumbnail_hash_file): libjpeg and
# our own code only; --as-needed leaves the rest of lumarex_services out.
target_link_libraries(lumarex-worker PRIVATE lumarex_services)
