#pragma once

#include <set>
#include <string>
#include <vector>

#include "service/test_service.hpp"
#include "support/log_capture.hpp"

namespace lumarex::testing {

// Adds to `into` the secrets sent in one request to the service: its bearer
// token and the values of the body keys that carry passwords, codes and
// tokens; short values that would match by chance are left out.
void addSecretsSentIn(const test_service::LoggedRequest& request, std::set<std::string>& into);

// Catches secrets in the log. Made at the start of a test against the
// loopback service, it captures the "lumarex" log; `expectClean()` at the
// end fails the test when any token, password, code or reset token that the
// service issued or received appears in a captured line.
class SecretScan {
 public:
  explicit SecretScan(test_service::TestService& service) : service_(&service) {}
  // Without the service: only the secrets added by `add` are looked for.
  SecretScan() = default;

  // One more secret to look for (a storage password, a private key); short
  // values that would match by chance are left out.
  void add(const std::string& secret);

  // Every secret the service issued (session and challenge tokens, mailed
  // codes and reset tokens, recovery codes) or was sent (bearer tokens,
  // passwords, codes, tokens in bodies) so far, and the added ones; short
  // values that would match by chance are left out.
  std::vector<std::string> secrets();
  // The secrets found in the captured lines.
  std::vector<std::string> leaks();
  // One failure per leaked secret, showing only its first characters.
  void expectClean();

  const LogCapture& capture() const { return capture_; }

 private:
  test_service::TestService* service_ = nullptr;
  std::set<std::string> added_;
  LogCapture capture_;
};

}  // namespace lumarex::testing
