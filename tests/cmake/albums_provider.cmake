# The albums state over a real album store, real boxes and manual time.
lumarex_test(albums_provider_tests unit
  SOURCES
    unit/providers/albums/albums_provider_media_test.cpp
    unit/providers/albums/albums_provider_mutations_test.cpp
    unit/providers/albums/albums_provider_state_test.cpp
    unit/providers/session_following_test.cpp
  LIBS lumarex_providers lumarex_core_testing)
