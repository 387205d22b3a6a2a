/*
 * Holds the rules for accounts, sessions, mailed codes, challenges and delayed changes, all timed
 * by the one clock in ServiceData. Codes and challenges get their expiry from the knobs when
 * issued and are checked against the clock when presented. Delayed changes take effect when
 * applyDueChanges runs, not when the clock moves. ServiceState wraps single operations in its
 * mutex and hands out copies, so nothing a test receives points into the guarded data.
 */
#include "service/service_state.hpp"

#include <algorithm>
#include <cctype>

namespace lumarex::test_service {

namespace {

constexpr std::size_t kRecoveryCodeCount = 8;

}  // namespace

std::string normaliseEmail(const std::string& email) {
  std::string out;
  for (char c : email) {
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string normaliseCode(const std::string& code) {
  return normaliseEmail(code);
}

void ServiceData::reset() {
  clock.reset();
  knobs = Knobs{};
  accounts.clear();
  sessions.clear();
  registrations.clear();
  codes.clear();
  signInChallenges.clear();
  workChallenges.clear();
  resets.clear();
  emailChanges.clear();
  deletions.clear();
  outbox.clear();
  nextAccountId = 1;
  nextSessionId = 1;
  // Areas are reset in place, not removed, so references obtained from area() stay valid.
  for (auto& area : areas) area->reset();
}

Account* ServiceData::accountByEmail(const std::string& email) {
  const std::string wanted = normaliseEmail(email);
  for (auto& [id, account] : accounts) {
    if (normaliseEmail(account.email) == wanted) return &account;
  }
  return nullptr;
}

Account* ServiceData::account(std::int64_t id) {
  const auto found = accounts.find(id);
  return found == accounts.end() ? nullptr : &found->second;
}

Account& ServiceData::createAccount(const SeededAccount& spec) {
  Account account;
  account.id = nextAccountId++;
  account.name = spec.name;
  account.email = spec.email;
  if (spec.password) account.password = hashPassword(*spec.password);
  account.createdAt = now();
  if (spec.verified) account.verifiedAt = now();
  account.syncEnabled = spec.syncEnabled;
  // Quota and suggestion are copied from the knobs now; changing a knob later leaves existing
  // accounts as they are.
  account.storageQuotaGb = knobs.storageQuotaGb;
  account.twoStep.suggestEnabling = knobs.suggestTwoStepForNewAccounts;
  if (spec.twoStep) {
    // Twenty raw bytes, the length of a SHA-1 digest, serve as the key. Seeding skips the pending
    // set-up and enables the second step at once.
    account.twoStep.secret = randomBytes(20);
    account.twoStep.enabled = true;
    account.twoStep.suggestEnabling = false;
    issueRecoveryCodes(account);
  }
  return accounts.emplace(account.id, std::move(account)).first->second;
}

Session& ServiceData::openSession(const Account& account, const std::string& deviceName) {
  Session session;
  session.id = nextSessionId++;
  session.accountId = account.id;
  // The id in front keeps tokens distinct whatever the random part is.
  session.token = std::to_string(session.id) + "|" + randomAlphanumeric(40);
  session.deviceName = deviceName;
  session.createdAt = now();
  session.lastUsedAt = now();
  // A deque keeps references to its elements valid when one is appended, so sessions handed out
  // earlier survive this call.
  sessions.push_back(std::move(session));
  return sessions.back();
}

Session* ServiceData::sessionByToken(const std::string& token) {
  if (token.empty()) return nullptr;
  for (auto& session : sessions) {
    // A session whose account is gone counts as unknown even if it was not revoked.
    if (!session.revoked && sameSecret(session.token, token) && accounts.contains(session.accountId)) return &session;
  }
  return nullptr;
}

std::string ServiceData::issueCode(const std::string& kind, const std::string& email) {
  std::string code = randomDigits(6);
  // Assigning to the key replaces an earlier code of the same kind and address. Its mail stays in
  // the outbox, which is why lastMail searches from the newest end.
  codes[{kind, normaliseEmail(email)}] = IssuedCode{code, now() + knobs.codeLifetime};
  outbox.push_back(Mail{email, kind, code, {}, now()});
  return code;
}

bool ServiceData::codeHolds(const std::string& kind, const std::string& email, const std::string& code) const {
  const auto found = codes.find({kind, normaliseEmail(email)});
  // A code issued at 12:00:00 with the default 600 seconds holds until 12:09:59 and is refused
  // from 12:10:00 on.
  return found != codes.end() && found->second.expiresAt > now() && sameSecret(found->second.code, normaliseCode(code));
}

bool ServiceData::takeCode(const std::string& kind, const std::string& email, const std::string& code) {
  // A wrong guess leaves the code in place, so the right one can still be given afterwards.
  if (!codeHolds(kind, email, code)) return false;
  codes.erase({kind, normaliseEmail(email)});
  return true;
}

SignInChallenge& ServiceData::openSignInChallenge(const Account& account, const std::string& deviceName) {
  signInChallenges.push_back(
      SignInChallenge{randomAlphanumeric(48), account.id, deviceName, now() + knobs.signInChallengeLifetime, false});
  return signInChallenges.back();
}

// Finds the challenge without marking it used; a caller that completes the sign-in has to set that
// flag itself.
SignInChallenge* ServiceData::liveSignInChallenge(const std::string& token) {
  for (auto& challenge : signInChallenges) {
    if (!challenge.used && challenge.expiresAt > now() && sameSecret(challenge.token, token) &&
        accounts.contains(challenge.accountId)) {
      return &challenge;
    }
  }
  return nullptr;
}

WorkChallenge& ServiceData::openWorkChallenge() {
  // The difficulty is stored with the challenge, so a later change of the knob does not alter work
  // already handed out.
  workChallenges.push_back(
      WorkChallenge{randomAlphanumeric(32), knobs.workDifficulty, now() + knobs.workChallengeLifetime, false});
  return workChallenges.back();
}

std::string ServiceData::takeWork(const std::string& challenge, std::uint64_t counter) {
  const auto found = std::find_if(workChallenges.begin(), workChallenges.end(),
                                  [&](const WorkChallenge& held) { return held.challenge == challenge; });
  if (found == workChallenges.end()) return "The registration challenge is unknown.";
  if (found->used) return "The registration challenge was already used.";
  if (found->expiresAt <= now()) return "The registration challenge has expired.";
  // A wrong counter returns before the challenge is marked used, so the client may try again with
  // another one until it expires.
  if (!proofOfWorkHolds(challenge, counter, found->difficulty)) return "The proof of work is not valid.";
  found->used = true;
  return {};
}

std::string ServiceData::currentTotp(const Account& account) const {
  const std::string& key =
      account.twoStep.pendingSecret.empty() ? account.twoStep.secret : account.twoStep.pendingSecret;
  if (key.empty()) return {};
  return totpAt(key, clock.unixSeconds());
}

bool ServiceData::takeSecondStepCode(Account& account, const std::string& code) {
  // Recovery codes are generated in lower case with a hyphen, which normalising keeps, so the
  // typed hyphen is needed to match.
  const std::string typed = normaliseCode(code);
  if (!account.twoStep.enabled) return false;
  if (totpMatches(account.twoStep.secret, clock.unixSeconds(), typed)) return true;
  auto& unused = account.twoStep.recoveryCodes;
  const auto found =
      std::find_if(unused.begin(), unused.end(), [&](const std::string& held) { return sameSecret(held, typed); });
  if (found == unused.end()) return false;
  unused.erase(found);
  return true;
}

std::vector<std::string> ServiceData::issueRecoveryCodes(Account& account) {
  // Issuing a new set makes the old codes worthless.
  account.twoStep.recoveryCodes.clear();
  for (std::size_t i = 0; i < kRecoveryCodeCount; ++i) {
    account.twoStep.recoveryCodes.push_back(randomAlphanumeric(5, true) + "-" + randomAlphanumeric(5, true));
  }
  return account.twoStep.recoveryCodes;
}

void ServiceData::applyDueChanges() {
  const TimePoint at = now();
  for (auto& [id, account] : accounts) {
    auto& twoStep = account.twoStep;
    if (twoStep.removalScheduledFor && *twoStep.removalScheduledFor <= at) {
      // Replaces the whole record, so secret, recovery codes, pending set-up and the schedule
      // itself go together.
      twoStep = TwoFactor{};
    }
  }
  for (auto it = emailChanges.begin(); it != emailChanges.end();) {
    Account* owner = account(it->first);
    if (owner != nullptr && it->second.status == "confirmed_waiting" && it->second.effectiveAt &&
        *it->second.effectiveAt <= at) {
      owner->email = it->second.newEmail;
      // erase returns the next entry; advancing the erased iterator would be undefined.
      it = emailChanges.erase(it);
    } else {
      ++it;
    }
  }
  // Ids are gathered first because eraseAccount removes entries from the very map this loop walks.
  std::vector<std::int64_t> erased;
  for (const auto& [id, deletion] : deletions) {
    if (deletion.status == "scheduled" && deletion.scheduledFor && *deletion.scheduledFor <= at) erased.push_back(id);
  }
  for (const auto id : erased) eraseAccount(id);
}

void ServiceData::eraseAccount(std::int64_t id) {
  accounts.erase(id);
  for (auto& session : sessions) {
    // Sessions are revoked rather than removed, so their records remain while sessionByToken
    // refuses them.
    if (session.accountId == id) session.revoked = true;
  }
  emailChanges.erase(id);
  deletions.erase(id);
}

void ServiceState::reset() {
  with([](ServiceData& data) { data.reset(); });
}

std::vector<Mail> ServiceState::outbox() {
  return with([](ServiceData& data) { return data.outbox; });
}

std::optional<Mail> ServiceState::lastMail(const std::string& to, const std::string& kind) {
  // The mutex is not recursive: calling this or another ServiceState method from inside a `with`
  // callback would lock it twice.
  return with([&](ServiceData& data) -> std::optional<Mail> {
    for (auto it = data.outbox.rbegin(); it != data.outbox.rend(); ++it) {
      if (normaliseEmail(it->to) == normaliseEmail(to) && it->kind == kind) return *it;
    }
    return std::nullopt;
  });
}

std::string ServiceState::currentTotp(const std::string& email) {
  return with([&](ServiceData& data) -> std::string {
    const Account* account = data.accountByEmail(email);
    return account == nullptr ? std::string() : data.currentTotp(*account);
  });
}

Account ServiceState::createAccount(const SeededAccount& spec) {
  return with([&](ServiceData& data) { return data.createAccount(spec); });
}

std::string ServiceState::createSignedInAccount(const SeededAccount& spec, const std::string& deviceName) {
  // Account and session are made under one lock, and `with` returns the token by value, so it
  // stays usable after the lock is released.
  return with([&](ServiceData& data) { return data.openSession(data.createAccount(spec), deviceName).token; });
}

void ServiceState::advanceClock(std::chrono::seconds by) {
  with([&](ServiceData& data) { data.clock.advance(by); });
}

}  // namespace lumarex::test_service
