// Signed-in devices, the change of the e-mail address and account deletion.
#include <charconv>

#include "service/account_records.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

constexpr const char* kBadCode = "The code is invalid or has expired.";

// Lists the account's sessions that are not revoked. The handlers in this file dereference
// call.account, and some call.session, without a null check, so their routes must keep an access
// level that fills them.
Reply devices(RouteRequest& call) {
  Json list = Json::array();
  for (const auto& session : call.data.sessions) {
    if (session.revoked || session.accountId != call.account->id) continue;
    Json device = Json::object();
    device["id"] = session.id;
    device["name"] = session.deviceName;
    device["current"] = session.id == call.session->id;
    device["lastUsedAt"] = session.lastUsedAt ? Json(isoUtc(*session.lastUsedAt)) : Json(nullptr);
    list.push_back(std::move(device));
  }
  return dataReply(list);
}

// Revokes one session of the caller's own account. An unknown id, a session already revoked and
// another account's session all give the same "not found", so the answer does not tell whether a
// foreign id exists.
Reply signOutDevice(RouteRequest& call) {
  const std::string& text = call.params["id"];
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The number has to fill the whole text: "12x" stops before the end, an empty text is no number,
  // and one too large for 64 bits sets an error.
  if (error != std::errc() || end != text.data() + text.size()) return notFound();
  for (auto& session : call.data.sessions) {
    if (session.id == id && !session.revoked && session.accountId == call.account->id) {
      session.revoked = true;
      Json answer = Json::object();
      // Signing out the device in use is allowed; the flag tells the client that its own token was
      // the one revoked.
      answer["signedOutCurrentDevice"] = id == call.session->id;
      return dataReply(answer);
    }
  }
  return notFound();
}

Reply emailStatus(RouteRequest& call) {
  return dataReply(emailChangeJson(*call.account, call.data));
}

// Starts a change of address without touching account.email. The checks run from the address to
// the password to the 2-step code, so a mistake in the earlier fields returns before a second-step
// code is taken.
Reply requestEmailChange(RouteRequest& call) {
  Account& account = *call.account;
  const std::string email = trimmed(call.text("email"));
  if (!looksLikeEmail(email)) return fieldError("email", "The email must be a valid email address.");
  // Compared in normalised form, so another spelling that normalises to the current address is
  // refused as well.
  if (normaliseEmail(email) == normaliseEmail(account.email)) {
    return fieldError("email", "This is already the address of the account.");
  }
  if (call.data.accountByEmail(email) != nullptr) return fieldError("email", "The email has already been taken.");
  // An account without a password skips this check; the optional is tested before it is
  // dereferenced.
  if (account.password && !passwordMatches(*account.password, call.text("password"))) {
    return fieldError("password", "The password is incorrect.");
  }
  if (account.twoStep.enabled) {
    if (!call.has("code")) return fieldError("code", "Enter a code from your authenticator app.");
    if (!call.data.takeSecondStepCode(account, call.text("code"))) return fieldError("code", "The code is invalid.");
  }
  // Replaces any earlier change of this account, including one that is already confirmed and
  // waiting.
  call.data.emailChanges[account.id] = EmailChange{email, "pending", std::nullopt};
  // One code goes to each address. The new one's is required to confirm, while the old one's is
  // optional and only saves the wait.
  call.data.issueCode("email_change_new", email);
  call.data.issueCode("email_change_old", account.email);
  return dataReply(emailChangeJson(account, call.data));
}

// Finishes a pending change in one of two ways: with both codes the address changes at once, with
// the new address's code alone the change is put on a waiting time. Once it waits, confirming
// again is a conflict, since the status is no longer "pending".
Reply confirmEmailChange(RouteRequest& call) {
  Account& account = *call.account;
  const auto change = call.data.emailChanges.find(account.id);
  if (change == call.data.emailChanges.end() || change->second.status != "pending") {
    return conflict("There is no change of address to confirm.");
  }
  const std::string newEmail = change->second.newEmail;
  // Both codes are first checked with codeHolds and taken only afterwards, so a wrong old code
  // returns before the new address's code has been taken.
  if (!call.data.codeHolds("email_change_new", newEmail, call.text("code"))) return fieldError("code", kBadCode);
  const bool withOldCode = call.has("oldCode");
  if (withOldCode && !call.data.codeHolds("email_change_old", account.email, call.text("oldCode"))) {
    return fieldError("oldCode", kBadCode);
  }
  call.data.takeCode("email_change_new", newEmail, call.text("code"));
  if (withOldCode) {
    // Both addresses agreed: nothing to wait for.
    call.data.takeCode("email_change_old", account.email, call.text("oldCode"));
    // Has to follow the taking of the old code, which is looked up under the address that
    // account.email still holds until here.
    account.email = newEmail;
    call.data.emailChanges.erase(change);
    Json answer = emailChangeJson(account, call.data);
    // With the entry erased, emailChangeJson reports null for the status, so the final state is
    // written into this answer by hand; it is not stored.
    answer["status"] = "completed";
    return dataReply(answer);
  }
  change->second.status = "confirmed_waiting";
  // The account keeps its old address here; only the due time is stored. With a wait of 48 hours,
  // a change confirmed on Monday at noon is due on Wednesday at noon.
  change->second.effectiveAt = call.data.now() + call.data.knobs.emailChangeWait;
  return dataReply(emailChangeJson(account, call.data));
}

// Erasing by key does nothing when no entry exists, so cancelling twice gives the same answer as
// cancelling once.
Reply cancelEmailChange(RouteRequest& call) {
  call.data.emailChanges.erase(call.account->id);
  call.data.codes.erase({"email_change_old", normaliseEmail(call.account->email)});
  return dataReply(emailChangeJson(*call.account, call.data));
}

Reply deletionStatus(RouteRequest& call) {
  return dataReply(deletionJson(*call.account, call.data));
}

// Opens the first of two steps. A request that still waits for its code may be repeated, which
// issues another code and restarts the expiry; only a scheduled deletion is refused.
Reply requestDeletion(RouteRequest& call) {
  Account& account = *call.account;
  const auto found = call.data.deletions.find(account.id);
  if (found != call.data.deletions.end() && found->second.status == "scheduled") {
    return conflict("The account is already scheduled for deletion.");
  }
  call.data.issueCode("account_deletion", account.email);
  call.data.deletions[account.id] =
      Deletion{"pending_confirmation", call.data.now() + call.data.knobs.codeLifetime, std::nullopt};
  return dataReply(deletionJson(account, call.data));
}

Reply confirmDeletion(RouteRequest& call) {
  Account& account = *call.account;
  const auto found = call.data.deletions.find(account.id);
  if (found == call.data.deletions.end() || found->second.status != "pending_confirmation") {
    return conflict("No deletion waits for a code.");
  }
  // The state is checked first, so a code is taken only when a deletion waits for it. A wrong code
  // leaves the entry pending for another try.
  if (!call.data.takeCode("account_deletion", account.email, call.text("code"))) return fieldError("code", kBadCode);
  found->second.status = "scheduled";
  // Once scheduled, the code's expiry has no meaning, and clearing it makes deletionJson report
  // null.
  found->second.codeExpiresAt.reset();
  // Days are counted as 24 hours each from now on the service's clock: 30 grace days give a time
  // 720 hours ahead.
  found->second.scheduledFor = call.data.now() + std::chrono::hours(24) * call.data.knobs.deletionGraceDays;
  return dataReply(deletionJson(account, call.data));
}

// Works in both states, waiting for a code or scheduled. The code is removed too, and the answer
// then reports "none".
Reply cancelDeletion(RouteRequest& call) {
  call.data.deletions.erase(call.account->id);
  call.data.codes.erase({"account_deletion", normaliseEmail(call.account->email)});
  return dataReply(deletionJson(*call.account, call.data));
}

}  // namespace

// The names in braces are how a handler finds its values: "{id}" is read by signOutDevice as
// call.params["id"], so rename both together.
void registerAccountSettingsRoutes(TestService& service) {
  Router& api = service.api();
  api.add("GET", "/account/devices", Access::signedIn, devices);
  api.add("DELETE", "/account/devices/{id}", Access::signedIn, signOutDevice);
  api.add("GET", "/account/email", Access::signedIn, emailStatus);
  api.add("POST", "/account/email", Access::signedIn, requestEmailChange);
  api.add("DELETE", "/account/email", Access::signedIn, cancelEmailChange);
  api.add("POST", "/account/email/confirm", Access::signedIn, confirmEmailChange);
  api.add("GET", "/account/deletion", Access::signedIn, deletionStatus);
  api.add("POST", "/account/deletion", Access::signedIn, requestDeletion);
  api.add("DELETE", "/account/deletion", Access::signedIn, cancelDeletion);
  api.add("POST", "/account/deletion/confirm", Access::signedIn, confirmDeletion);
}

}  // namespace lumarex::test_service
