// Secrets that never pass the service (storage passwords, passphrases, key
// text) are caught in the log once added to the scan.
#include <glib.h>
#include <gtest/gtest.h>

#include "servers/storage/ssh_keys.hpp"
#include "storage_clients.hpp"
#include "support/secret_scan.hpp"

namespace lumarex::testing {
namespace {

void logLine(const std::string& text) {
  g_log("lumarex", G_LOG_LEVEL_MESSAGE, "%s", text.c_str());
}

TEST(SecretScanAdded, CatchesAnAddedPasswordAndAnyLineOfAKey) {
  test_service::TestService service({});
  ClientFolder client;
  const auto key = makeClientKey(client.path(), "id", ClientKeyFormat::pemRsa, "key passphrase 7");
  SecretScan scan(service);
  scan.add("storage-password-9");
  scan.add(key.passphrase);
  scan.add(key.privateText);
  logLine("connecting to the storage server");
  EXPECT_TRUE(scan.leaks().empty());

  logLine("sign-in with storage-password-9 refused");
  // One line of the key's body is enough to count; its armour lines are not
  // secrets and are left out.
  const auto bodyStart = key.privateText.find("\n\n") + 2;
  const std::string bodyLine = key.privateText.substr(bodyStart, key.privateText.find('\n', bodyStart) - bodyStart);
  logLine("key: " + bodyLine);
  const auto leaks = scan.leaks();
  EXPECT_EQ(leaks.size(), 2u);
  EXPECT_NE(std::find(leaks.begin(), leaks.end(), "storage-password-9"), leaks.end());
  EXPECT_NE(std::find(leaks.begin(), leaks.end(), bodyLine), leaks.end());
  logLine("-----BEGIN RSA PRIVATE KEY-----");
  EXPECT_EQ(scan.leaks().size(), 2u);
}

}  // namespace
}  // namespace lumarex::testing
