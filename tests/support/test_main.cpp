#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

int main(int argc, char** argv) {
  // As in the app: numbers are written the same way whatever the locale.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  std::signal(SIGPIPE, SIG_IGN);
  // The app's objects built by tests stay away from the session's keyring.
  g_setenv("LUMAREX_TEST_RUN", "1", false);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
