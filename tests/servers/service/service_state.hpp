#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/service_clock.hpp"
#include "service/service_crypto.hpp"

namespace lumarex::test_service {

struct Avatar {
  std::string bytes;
  std::string fileName;
  int revision = 0;
  bool operator==(const Avatar&) const = default;
};

struct TwoFactor {
  std::string secret;  // raw key bytes; the wire carries its base32 form
  bool enabled = false;
  std::string pendingSecret;               // a set-up begun and not yet confirmed
  std::vector<std::string> recoveryCodes;  // the unused ones, in normalised form
  std::optional<TimePoint> removalScheduledFor;
  bool suggestEnabling = false;
  bool suggestionIsReminder = false;
  bool remindersStopped = false;
  bool operator==(const TwoFactor&) const = default;
};

struct Account {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  std::optional<PasswordHash> password;  // none: the account signs in only by e-mailed code
  std::optional<TimePoint> verifiedAt;
  TimePoint createdAt;
  bool syncEnabled = false;
  int storageQuotaGb = 0;
  std::optional<Avatar> avatar;
  TwoFactor twoStep;
};

struct Session {
  std::int64_t id = 0;
  std::int64_t accountId = 0;
  std::string token;
  std::string deviceName;
  TimePoint createdAt;
  std::optional<TimePoint> lastUsedAt;
  bool revoked = false;
};

struct PendingRegistration {
  std::string name;
  std::string email;
  PasswordHash password;
  TimePoint createdAt;
};

// One code mailed for a purpose ("registration", "login_code",
// "email_verification", "email_change_new", "email_change_old",
// "account_deletion") to one address; a newer one replaces it.
struct IssuedCode {
  std::string code;
  TimePoint expiresAt;
};

struct SignInChallenge {
  std::string token;
  std::int64_t accountId = 0;
  std::string deviceName;
  TimePoint expiresAt;
  bool used = false;
};

struct WorkChallenge {
  std::string challenge;
  int difficulty = 0;
  TimePoint expiresAt;
  bool used = false;
};

struct PasswordReset {
  std::string email;
  std::string token;
  TimePoint expiresAt;
};

struct EmailChange {
  std::string newEmail;
  std::string status;  // "pending" or "confirmed_waiting"
  std::optional<TimePoint> effectiveAt;
};

struct Deletion {
  std::string status;  // "pending_confirmation" or "scheduled"
  std::optional<TimePoint> codeExpiresAt;
  std::optional<TimePoint> scheduledFor;
};

// A mail the service "sent"; tests read the code or the reset token from it.
struct Mail {
  std::string to;
  std::string kind;
  std::string code;
  std::string resetToken;
  TimePoint sentAt;
  bool operator==(const Mail&) const = default;
};

struct Knobs {
  int workDifficulty = 8;
  std::chrono::seconds workChallengeLifetime{300};
  std::chrono::seconds codeLifetime{600};
  std::chrono::seconds signInChallengeLifetime{600};
  std::chrono::seconds resetLifetime{3600};
  std::chrono::seconds twoStepRemovalDelay{48 * 3600};
  std::chrono::seconds emailChangeWait{7 * 24 * 3600};
  int deletionGraceDays = 7;
  bool suggestTwoStepForNewAccounts = false;
  int storageQuotaGb = 5;
};

// What a test asks for when it creates an account directly.
struct SeededAccount {
  std::string email;
  std::string name = "Test User";
  std::optional<std::string> password = "correct horse battery";
  bool verified = true;
  bool syncEnabled = false;
  bool twoStep = false;
};

// The state of one later area (sync, sharing …), kept beside the accounts and
// cleared with them.
class AreaState {
 public:
  virtual ~AreaState() = default;
  virtual void reset() = 0;
};

// Everything the service remembers. Not locked itself: request handlers get
// it while the dispatcher holds `ServiceState`'s mutex, tests go through
// `ServiceState::with`.
struct ServiceData {
  ServiceClock clock;
  Knobs knobs;
  std::map<std::int64_t, Account> accounts;
  std::deque<Session> sessions;
  std::map<std::string, PendingRegistration> registrations;         // by e-mail
  std::map<std::pair<std::string, std::string>, IssuedCode> codes;  // (kind, e-mail)
  std::deque<SignInChallenge> signInChallenges;
  std::deque<WorkChallenge> workChallenges;
  std::vector<PasswordReset> resets;
  std::map<std::int64_t, EmailChange> emailChanges;  // by account id
  std::map<std::int64_t, Deletion> deletions;        // by account id
  std::vector<Mail> outbox;
  std::int64_t nextAccountId = 1;
  std::int64_t nextSessionId = 1;
  std::vector<std::unique_ptr<AreaState>> areas;

  TimePoint now() const { return clock.now(); }
  void reset();

  // An area's state, made the first time it is asked for.
  template <class T>
  T& area() {
    for (auto& held : areas) {
      if (auto* typed = dynamic_cast<T*>(held.get())) return *typed;
    }
    areas.push_back(std::make_unique<T>());
    return static_cast<T&>(*areas.back());
  }

  Account* accountByEmail(const std::string& email);
  Account* account(std::int64_t id);
  Account& createAccount(const SeededAccount& spec);

  Session& openSession(const Account& account, const std::string& deviceName);
  // The live session of a bearer token; none for an unknown or revoked one.
  Session* sessionByToken(const std::string& token);

  std::string issueCode(const std::string& kind, const std::string& email);
  // True (and the code is used up) when `code` is the live one of that kind.
  bool takeCode(const std::string& kind, const std::string& email, const std::string& code);
  // The same check without using the code up.
  bool codeHolds(const std::string& kind, const std::string& email, const std::string& code) const;

  SignInChallenge& openSignInChallenge(const Account& account, const std::string& deviceName);
  SignInChallenge* liveSignInChallenge(const std::string& token);

  WorkChallenge& openWorkChallenge();
  // Empty when the counter solves a challenge this service issued, that has
  // not expired and was not used before (it is used up then); else the reason.
  std::string takeWork(const std::string& challenge, std::uint64_t counter);

  // The TOTP the account's authenticator shows now (of the pending set-up
  // while one is open); empty without a secret.
  std::string currentTotp(const Account& account) const;
  // A TOTP of the enabled secret or an unused recovery code (used up then).
  bool takeSecondStepCode(Account& account, const std::string& code);
  std::vector<std::string> issueRecoveryCodes(Account& account);

  // Applies what became due on the clock: 2-step removals, e-mail changes
  // after their wait, deletions after the grace period.
  void applyDueChanges();
  void eraseAccount(std::int64_t id);
};

std::string normaliseEmail(const std::string& email);
// The one form a typed code is compared in: white space removed, lower case.
std::string normaliseCode(const std::string& code);

// The mutex-guarded state of one service.
class ServiceState {
 public:
  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(data_);
  }
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  // Only while holding `lock()`.
  ServiceData& unlocked() { return data_; }

  void reset();
  std::vector<Mail> outbox();
  // The newest mail of that kind to that address; none when there is none.
  std::optional<Mail> lastMail(const std::string& to, const std::string& kind);
  std::string currentTotp(const std::string& email);
  Account createAccount(const SeededAccount& spec);
  // Creates the account and signs a device in; answers the bearer token.
  std::string createSignedInAccount(const SeededAccount& spec, const std::string& deviceName = "linux");
  void advanceClock(std::chrono::seconds by);

 private:
  std::mutex mutex_;
  ServiceData data_;
};

}  // namespace lumarex::test_service
