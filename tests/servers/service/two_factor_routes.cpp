// 2-step verification: set-up, recovery codes, the sign-in challenge, the
// removal without the authenticator and the set-up suggestion.
#include "service/account_records.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

constexpr const char* kBadCode = "The code is invalid.";

// Percent-encodes byte by byte: '@' is 0x40, so its halves 4 and 0 give "%40", and a multi-byte
// UTF-8 character becomes several escapes. The loop variable is unsigned because a negative char
// would be invalid for isalnum and would break the table index.
std::string uriComponent(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Json recoveryCodesJson(const std::vector<std::string>& codes) {
  Json answer = Json::object();
  answer["recoveryCodes"] = codes;
  return answer;
}

Reply status(RouteRequest& call) {
  return dataReply(twoFactorStatusJson(*call.account));
}

// Stores the new secret only as pending; two-step verification stays off until confirmEnrolment()
// sees a matching code. Calling it again replaces the pending secret, so codes from the earlier
// one no longer confirm the set-up.
Reply beginEnrolment(RouteRequest& call) {
  Account& account = *call.account;
  if (account.twoStep.enabled) return conflict("Two-step verification is already on.");
  // An account without a password has nothing to compare, so it goes on without this check.
  if (account.password) {
    if (!call.has("password")) return fieldError("password", "Enter your password to set up two-step verification.");
    if (!passwordMatches(*account.password, call.text("password"))) {
      return fieldError("password", "The password is incorrect.");
    }
  }
  // 20 bytes are 160 bits, which base32 turns into exactly 32 characters at 5 bits each. With no
  // padding, the text can go into the URI unescaped.
  account.twoStep.pendingSecret = randomBytes(20);
  const std::string secret = base32Encode(account.twoStep.pendingSecret);
  Json answer = Json::object();
  answer["secret"] = secret;
  // These parameters tell the authenticator how to compute its codes and must agree with what
  // totpMatches() expects.
  answer["provisioningUri"] = "otpauth://totp/Lumarex:" + uriComponent(account.email) + "?secret=" + secret +
                              "&issuer=Lumarex&algorithm=SHA1&digits=6&period=30";
  return dataReply(answer);
}

// Switches two-step verification on once a code proves that the authenticator holds the pending
// secret. A wrong code leaves that secret in place, so the user can try again without starting
// over.
Reply confirmEnrolment(RouteRequest& call) {
  TwoFactor& twoStep = call.account->twoStep;
  if (twoStep.enabled) return conflict("Two-step verification is already on.");
  if (twoStep.pendingSecret.empty()) return fieldError("code", "Start the set-up first.");
  if (!totpMatches(twoStep.pendingSecret, call.data.clock.unixSeconds(), normaliseCode(call.text("code")))) {
    return fieldError("code", kBadCode);
  }
  // The exchange also empties pendingSecret, so a set-up is confirmed only once.
  twoStep.secret = std::exchange(twoStep.pendingSecret, {});
  twoStep.enabled = true;
  // Clears a removal date and the suggestion flags, none of which should carry over into the newly
  // enabled state.
  twoStep.removalScheduledFor.reset();
  twoStep.suggestEnabling = false;
  twoStep.suggestionIsReminder = false;
  return dataReply(recoveryCodesJson(call.data.issueRecoveryCodes(*call.account)));
}

Reply disable(RouteRequest& call) {
  Account& account = *call.account;
  if (!account.twoStep.enabled) return conflict("Two-step verification is off.");
  if (!call.data.takeSecondStepCode(account, call.text("code"))) return fieldError("code", kBadCode);
  // The reset below returns every other field of TwoFactor to its default, secrets and removal
  // date included. The user's wish for no more reminders is carried across it.
  const bool stopped = account.twoStep.remindersStopped;
  account.twoStep = TwoFactor{};
  account.twoStep.remindersStopped = stopped;
  return dataReply(twoFactorStatusJson(account));
}

Reply regenerateRecoveryCodes(RouteRequest& call) {
  Account& account = *call.account;
  if (!account.twoStep.enabled) return conflict("Two-step verification is off.");
  // The check comes first, so a wrong code returns before new recovery codes are issued.
  if (!call.data.takeSecondStepCode(account, call.text("code"))) return fieldError("code", kBadCode);
  return dataReply(recoveryCodesJson(call.data.issueRecoveryCodes(account)));
}

// Second half of a sign-in. The caller has no session yet, so the account comes from the challenge
// token, not from call.account.
Reply completeChallenge(RouteRequest& call) {
  SignInChallenge* challenge = call.data.liveSignInChallenge(call.text("challengeToken"));
  if (challenge == nullptr) {
    return fieldError("challengeToken", "This sign-in attempt has expired. Sign in again.");
  }
  Account& account = *call.data.account(challenge->accountId);
  // If two-step verification was switched off after the challenge was made, the token alone
  // completes the sign-in.
  if (account.twoStep.enabled && !call.data.takeSecondStepCode(account, call.text("code"))) {
    return fieldError("code", kBadCode);
  }
  // Set only after the code was accepted: a mistyped code does not use up the challenge.
  challenge->used = true;
  return dataReply(sessionJson(call, account, challenge->deviceName));
}

// For a user who has a challenge token but no working code. It only records a date and queues a
// mail; two-step verification stays enabled and the challenge stays unused. With a delay of 7
// days, a request on the 1st gives the 8th, and a repeated request counts afresh from its own
// time.
Reply requestRemoval(RouteRequest& call) {
  SignInChallenge* challenge = call.data.liveSignInChallenge(call.text("challengeToken"));
  if (challenge == nullptr) {
    return fieldError("challengeToken", "This sign-in attempt has expired. Sign in again.");
  }
  Account& account = *call.data.account(challenge->accountId);
  if (!account.twoStep.enabled) return conflict("Two-step verification is off.");
  account.twoStep.removalScheduledFor = call.data.now() + call.data.knobs.twoStepRemovalDelay;
  call.data.outbox.push_back(Mail{account.email, "two_factor_removal", {}, {}, call.data.now()});
  Json answer = Json::object();
  answer["removalScheduledFor"] = isoUtc(*account.twoStep.removalScheduledFor);
  return dataReply(answer);
}

// Also succeeds when no removal is scheduled, as resetting an empty optional changes nothing.
Reply cancelRemoval(RouteRequest& call) {
  call.account->twoStep.removalScheduledFor.reset();
  return dataReply(twoFactorStatusJson(*call.account));
}

// Hides the present suggestion but leaves remindersStopped alone, unlike stopReminders().
Reply remindLater(RouteRequest& call) {
  TwoFactor& twoStep = call.account->twoStep;
  twoStep.suggestEnabling = false;
  // Whatever offers the set-up again offers it as a reminder.
  twoStep.suggestionIsReminder = true;
  return dataReply(twoFactorStatusJson(*call.account));
}

Reply stopReminders(RouteRequest& call) {
  TwoFactor& twoStep = call.account->twoStep;
  twoStep.suggestEnabling = false;
  twoStep.suggestionIsReminder = false;
  twoStep.remindersStopped = true;
  return dataReply(twoFactorStatusJson(*call.account));
}

}  // namespace

// Handlers registered as signedIn dereference call.account without a check and depend on that
// access level. The two open ones find their account through the challenge token instead. Asking
// for a removal is therefore open, while cancelling it takes a session.
void registerTwoFactorRoutes(TestService& service) {
  Router& api = service.api();
  api.add("GET", "/auth/two-factor", Access::signedIn, status);
  api.add("POST", "/auth/two-factor", Access::signedIn, beginEnrolment);
  api.add("DELETE", "/auth/two-factor", Access::signedIn, disable);
  api.add("POST", "/auth/two-factor/confirm", Access::signedIn, confirmEnrolment);
  api.add("POST", "/auth/two-factor/recovery-codes", Access::signedIn, regenerateRecoveryCodes);
  api.add("POST", "/auth/two-factor/remind-later", Access::signedIn, remindLater);
  api.add("POST", "/auth/two-factor/stop-reminders", Access::signedIn, stopReminders);
  api.add("POST", "/auth/two-factor/challenge", Access::open, completeChallenge);
  api.add("POST", "/auth/two-factor/removal", Access::open, requestRemoval);
  api.add("DELETE", "/auth/two-factor/removal", Access::signedIn, cancelRemoval);
}

}  // namespace lumarex::test_service
