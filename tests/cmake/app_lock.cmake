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
  SOURCES
    unit/providers/device_app_lock_provider_test.cpp
    unit/providers/idle_away_lock_test.cpp
  LIBS lumarex_providers lumarex_core_testing lumarex_engine_testing)

lumarex_test(services_app_lock_platform_tests unit
  SOURCES unit/services/app_lock/app_lock_platform_test.cpp
  LIBS lumarex_services lumarex_engine_testing)

# The real clipboard under Xvfb, with a second X client as the other owner.
add_executable(lumarex_clipboard_owner ui/widgets/desktop/clipboard_owner.cpp)
target_link_libraries(lumarex_clipboard_owner PRIVATE PkgConfig::GTK3)
lumarex_test(ui_app_lock_clipboard_tests ui
  SOURCES ui/widgets/desktop/gtk_sensitive_clipboard_test.cpp
  LIBS lumarex_ui lumarex_engine_testing)
add_dependencies(ui_app_lock_clipboard_tests lumarex_clipboard_owner)
target_compile_definitions(ui_app_lock_clipboard_tests PRIVATE
  LUMAREX_CLIPBOARD_OWNER="$<TARGET_FILE:lumarex_clipboard_owner>")

# The record in the real keyring (tests/servers/secret_service). Each case
# brings up the keyring on a session bus of its own, which a process can
# have only once: a process per case.
lumarex_test(app_lock_keyring_peer_tests peer PER_CASE
  SOURCES peer/providers/app_lock_keyring_test.cpp
  LIBS lumarex_providers lumarex_secret_service_peer lumarex_engine_testing)

# The main window's lifecycle and the input watch under Xvfb with openbox.
lumarex_test(ui_app_lifecycle_tests ui
  SOURCES ui/app/app_lifecycle_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_providers)

# The lock gate, the lock screen and the PIN dialogs over a real lock.
lumarex_test(ui_app_lock_screen_tests ui
  SOURCES ui/features/app_lock/app_lock_screen_test.cpp ui/features/app_lock/app_lock_pin_dialogs_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_providers lumarex_core_testing)
target_compile_definitions(ui_app_lock_screen_tests PRIVATE LUMAREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The away lock with the app's own menus and dialogs, under openbox.
lumarex_test(ui_app_lock_away_tests ui
  SOURCES ui/features/app_lock/app_lock_away_test.cpp
  LIBS lumarex_ui_test_support lumarex_ui lumarex_providers lumarex_core_testing)
target_compile_definitions(ui_app_lock_away_tests PRIVATE LUMAREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
