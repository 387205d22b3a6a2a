# The app lock: the record and its PIN verifier, the keyring store over a
# scripted keyring and a real preferences file, the PIN checks on the manual
# clock, and the platform channel's fallbacks.
lumarex_test(services_app_lock_tests unit
  SOURCES
    unit/services/app_lock/pin_hash_test.cpp
    unit/services/app_lock/app_lock_state_test.cpp
    unit/services/app_lock/secure_app_lock_store_test.cpp
  LIBS lumarex_services lumarex_core_testing)

lumarex_test(providers_app_lock_tests unit
  SOURCES unit/providers/device_app_lock_provider_test.cpp
  LIBS lumarex_providers lumarex_core_testing lumarex_engine_testing)
