/*
 * Collects the secrets a test has handled and searches the captured log lines for them. They come
 * from three sources: those added by hand, the test service's state and the requests it logged.
 * All pass through one length filter into a set, so a value found in several places is reported
 * once. The collection is made afresh on each call, so a check covers what was issued up to then.
 */
#include "support/secret_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace lumarex::testing {

namespace {

// Shorter values (a one-digit counter, "on") would match unrelated text.
constexpr std::size_t kShortest = 6;

// Body keys whose values are secrets, in any request to the service.
const char* const kSecretKeys[] = {
    "password", "password_confirmation", "current_password", "code", "token", "challengeToken", "idToken",
    "nonce",    "authorizationCode",     "secretKey"};

// A value of 5 bytes is dropped, one of 6 is kept.
void addSecret(std::set<std::string>& into, const std::string& value) {
  if (value.size() >= kShortest) into.insert(value);
}

}  // namespace

void addSecretsSentIn(const test_service::LoggedRequest& request, std::set<std::string>& into) {
  if (auto authorization = request.header("Authorization")) {
    const std::string prefix = "Bearer ";
    if (authorization->starts_with(prefix)) addSecret(into, authorization->substr(prefix.size()));
  }
  // With exceptions turned off, a body that is not JSON gives a discarded value, which is no
  // object, so the function returns with just the bearer token added.
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object()) return;
  for (const char* key : kSecretKeys) {
    auto value = body.find(key);
    if (value != body.end() && value->is_string()) addSecret(into, value->get<std::string>());
  }
}

void SecretScan::add(const std::string& secret) {
  // A key's text is caught by any of its lines: a log line holds one at most.
  std::size_t start = 0;
  // After a final newline `start` equals the size; the empty last line is then dropped by the
  // length filter and the loop ends.
  while (start <= secret.size()) {
    const auto end = secret.find('\n', start);
    std::string line = secret.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // With CRLF line ends, a "\r" left on the line would keep it from matching logged text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Marker lines such as "-----BEGIN" are the same for every key of a kind and give nothing
    // away. A marker, "MIIabc" and another marker add just "MIIabc".
    if (!line.starts_with("-----")) addSecret(added_, line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::vector<std::string> SecretScan::secrets() {
  std::set<std::string> found = added_;
  // Without a service there is no state or request log to read.
  if (!service_) return {found.begin(), found.end()};
  service_->state().with([&](test_service::ServiceData& data) {
    for (const auto& session : data.sessions) addSecret(found, session.token);
    for (const auto& challenge : data.signInChallenges) addSecret(found, challenge.token);
    for (const auto& [key, code] : data.codes) addSecret(found, code.code);
    for (const auto& reset : data.resets) addSecret(found, reset.token);
    for (const auto& mail : data.outbox) {
      addSecret(found, mail.code);
      addSecret(found, mail.resetToken);
    }
    for (const auto& [id, account] : data.accounts) {
      for (const auto& code : account.twoStep.recoveryCodes) addSecret(found, code);
    }
  });
  for (const auto& request : service_->log().entries()) addSecretsSentIn(request, found);
  return {found.begin(), found.end()};
}

std::vector<std::string> SecretScan::leaks() {
  std::vector<std::string> leaked;
  for (const auto& secret : secrets()) {
    const bool seen = std::any_of(capture_.lines().begin(), capture_.lines().end(),
                                  [&](const std::string& line) { return line.find(secret) != std::string::npos; });
    if (seen) leaked.push_back(secret);
  }
  return leaked;
}

void SecretScan::expectClean() {
  for (const auto& secret : leaks()) {
    // ADD_FAILURE does not stop the test, so one run reports every leak.
    ADD_FAILURE() << "a secret issued to or by the test service, or added, appears in the log: \""
                  << secret.substr(0, 3) << "…\"";
  }
}

}  // namespace lumarex::testing
