# The account screens (frame, sign-in, e-mailed code, 2-step challenge,
# registration, password recovery and reset, address check) in a real window over the session holder and the loopback test service.
lumarex_test(ui_auth_screens_tests ui SHARDS 3
  SOURCES
    peer/support/service_client_fixture.cpp
    ui/screens/auth/auth_screens_lifetime_test.cpp
    ui/screens/auth/auth_screens_look_test.cpp
    ui/screens/auth/login_code_view_test.cpp
    ui/screens/auth/login_view_test.cpp
    ui/screens/auth/password_reset_views_test.cpp
    ui/screens/auth/register_view_test.cpp
    ui/screens/auth/two_factor_challenge_view_test.cpp
    ui/screens/auth/verify_email_view_test.cpp
  LIBS lumarex_ui_test_support lumarex_secret_scan lumarex_core_testing)
