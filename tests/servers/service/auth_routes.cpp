// Sign-in, registration, password recovery, the signed-in user's record and
// profile photo, address verification and sign-out.
#include <httplib.h>

#include "service/account_records.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

constexpr const char* kBadCredentials = "These credentials do not match our records.";
constexpr const char* kBadCode = "The code is invalid or has expired.";

// Whole minutes, rounded down: a lifetime of 90 seconds is reported as 1.
long codeMinutes(const ServiceData& data) {
  return std::chrono::duration_cast<std::chrono::minutes>(data.knobs.codeLifetime).count();
}

// The same answer whether or not an account or a registration exists, so
// that nobody learns which addresses are known.
Reply codeSentReply(const ServiceData& data) {
  Json answer = Json::object();
  answer["expiresInMinutes"] = codeMinutes(data);
  return dataReply(answer, "If the address is known, a code is on its way.");
}

// Adds to the list instead of answering, so a handler can gather the errors of several fields
// before it returns. Spaces alone count as missing.
void requireText(FieldErrors& errors, const RouteRequest& call, const std::string& field) {
  if (trimmed(call.text(field)).empty()) errors.push_back({field, {"The " + field + " field is required."}});
}

// The list must not be empty, because front() is read unchecked. The first error becomes the
// message and the whole list goes along, so the order of the checks decides which text the user
// sees.
Reply firstError(const FieldErrors& errors) {
  return errorReply(422, errors.front().second.front(), errors);
}

// Adds one error at most: the confirmation is compared only when the length is right. The password
// is not trimmed, so spaces at its ends count.
void checkNewPassword(FieldErrors& errors, const RouteRequest& call) {
  const std::string password = call.text("password");
  if (!longEnoughPassword(password)) {
    errors.push_back({"password", {"The password must be at least 10 characters."}});
  } else if (password != call.text("password_confirmation")) {
    errors.push_back({"password", {"The password field confirmation does not match."}});
  }
}

// Has three outcomes after the fields are checked: an error, a request for an e-mailed code when
// the address is unverified, or signInReply, which may still ask for the second step.
Reply login(RouteRequest& call) {
  FieldErrors errors;
  requireText(errors, call, "email");
  requireText(errors, call, "password");
  requireText(errors, call, "deviceName");
  if (!errors.empty()) return firstError(errors);
  Account* account = call.data.accountByEmail(trimmed(call.text("email")));
  // An unknown address, an account without a password and a wrong password share one answer, so it
  // does not tell which of them it was. The order matters too: each test guards the dereference in
  // the next.
  if (account == nullptr || !account->password || !passwordMatches(*account->password, call.text("password"))) {
    return fieldError("email", kBadCredentials);
  }
  if (!account->verifiedAt) {
    // The right password is not enough here. The client goes on with validateLoginCode, which
    // takes this code and marks the address as verified.
    call.data.issueCode("login_code", account->email);
    Json answer = Json::object();
    answer["requiresEmailCode"] = true;
    answer["expiresInMinutes"] = codeMinutes(call.data);
    return dataReply(answer);
  }
  return signInReply(call, *account, call.text("deviceName"));
}

Reply requestLoginCode(RouteRequest& call) {
  if (Account* account = call.data.accountByEmail(trimmed(call.text("email")))) {
    call.data.issueCode("login_code", account->email);
  }
  return codeSentReply(call.data);
}

// Signs in with an e-mailed code in place of the password, whether login or requestLoginCode
// issued it.
Reply validateLoginCode(RouteRequest& call) {
  FieldErrors errors;
  requireText(errors, call, "email");
  requireText(errors, call, "code");
  requireText(errors, call, "deviceName");
  if (!errors.empty()) return firstError(errors);
  Account* account = call.data.accountByEmail(trimmed(call.text("email")));
  // An unknown address gets the answer of a wrong code. The null test must stay first, since
  // takeCode is given the account's own address.
  if (account == nullptr || !call.data.takeCode("login_code", account->email, call.text("code"))) {
    return fieldError("code", kBadCode);
  }
  // The code reached the address, which proves it.
  if (!account->verifiedAt) account->verifiedAt = call.data.now();
  // The code replaces the password only: an account with 2-step on still gets a challenge from
  // here.
  return signInReply(call, *account, call.text("deviceName"));
}

// First step of a registration. The client searches for a counter that solves the challenge and
// sends both back to registerAccount.
Reply registrationChallenge(RouteRequest& call) {
  const WorkChallenge& challenge = call.data.openWorkChallenge();
  Json answer = Json::object();
  answer["challenge"] = challenge.challenge;
  answer["difficulty"] = challenge.difficulty;
  answer["expiresInSeconds"] = call.data.knobs.workChallengeLifetime.count();
  return dataReply(answer);
}

// Checks a registration and parks it; no account exists until confirmRegistration takes the
// e-mailed code. Field errors are gathered and answered together, and the challenge is tried last.
Reply registerAccount(RouteRequest& call) {
  FieldErrors errors;
  const std::string name = trimmed(call.text("name"));
  const std::string email = trimmed(call.text("email"));
  // The limit is in bytes, not characters, and a name that is too long gets the same message as an
  // empty one.
  if (name.empty() || name.size() > 255) errors.push_back({"name", {"The name field is required."}});
  if (!looksLikeEmail(email)) {
    errors.push_back({"email", {"The email must be a valid email address."}});
  } else if (call.data.accountByEmail(email) != nullptr) {
    errors.push_back({"email", {"The email has already been taken."}});
  }
  checkNewPassword(errors, call);
  requireText(errors, call, "deviceName");
  const auto counter = call.body.find("counter");
  // The counter has to be a JSON number without sign or fraction: "5" in quotes, -1 and 1.5 are
  // all refused.
  if (!call.body.contains("challenge") || counter == call.body.end() || !counter->is_number_unsigned()) {
    errors.push_back({"challenge", {"The registration challenge is missing."}});
  }
  // Also guards the line that takes the work: past this point the counter is known to exist and to
  // be unsigned, so its iterator may be dereferenced.
  if (!errors.empty()) return firstError(errors);
  // The work is used up only by a registration that is otherwise valid, so a
  // typing mistake does not cost the client another search.
  const std::string refusal = call.data.takeWork(call.text("challenge"), counter->get<std::uint64_t>());
  // An empty text means the work was accepted; otherwise the text is the reason shown to the
  // client.
  if (!refusal.empty()) return fieldError("challenge", refusal);
  // Kept under the normalised address, so registering again with the same one replaces the earlier
  // name and password. Only the hash of the password is held while it waits.
  call.data.registrations[normaliseEmail(email)] =
      PendingRegistration{name, email, hashPassword(call.text("password")), call.data.now()};
  call.data.issueCode("registration", email);
  Json answer = Json::object();
  answer["expiresInMinutes"] = codeMinutes(call.data);
  return dataReply(answer, "We sent a code to confirm the address.");
}

// Sends to the address stored with the registration, not to the spelling in this request.
Reply resendRegistration(RouteRequest& call) {
  const auto found = call.data.registrations.find(normaliseEmail(trimmed(call.text("email"))));
  if (found != call.data.registrations.end()) call.data.issueCode("registration", found->second.email);
  return codeSentReply(call.data);
}

// Turns a parked registration into an account and signs it in.
Reply confirmRegistration(RouteRequest& call) {
  FieldErrors errors;
  requireText(errors, call, "email");
  requireText(errors, call, "code");
  requireText(errors, call, "deviceName");
  if (!errors.empty()) return firstError(errors);
  const auto found = call.data.registrations.find(normaliseEmail(trimmed(call.text("email"))));
  // The lookup is tested first because the second half reads through the iterator. No registration
  // and a wrong code give the same error.
  if (found == call.data.registrations.end() ||
      !call.data.takeCode("registration", found->second.email, call.text("code"))) {
    return fieldError("code", kBadCode);
  }
  // Checked again because an account with this address may have been created since the
  // registration was parked. The parked entry can no longer succeed, so it is dropped.
  if (call.data.accountByEmail(found->second.email) != nullptr) {
    call.data.registrations.erase(found);
    return fieldError("email", "The email has already been taken.");
  }
  SeededAccount spec;
  spec.email = found->second.email;
  spec.name = found->second.name;
  // The account is created without a password because only the hash is at hand; the hash is then
  // copied in directly. Passing it through the spec would treat it as a password in plain text.
  spec.password.reset();
  Account& account = call.data.createAccount(spec);
  account.password = found->second.password;
  // Has to come after the last use of the entry: erasing it makes the iterator invalid.
  call.data.registrations.erase(found);
  return signInReply(call, account, call.text("deviceName"));
}

Reply socialSignIn(RouteRequest&) {
  // No identity provider can vouch for a token here.
  return fieldError("provider", "Sign-in with this provider is not available.");
}

// Each request for a known address adds another reset, so several links can be valid at once;
// resetPassword clears them together.
Reply forgotPassword(RouteRequest& call) {
  if (Account* account = call.data.accountByEmail(trimmed(call.text("email")))) {
    PasswordReset reset{account->email, randomAlphanumeric(64), call.data.now() + call.data.knobs.resetLifetime};
    // The mail copies the token before the reset is moved into the list on the next line; in the
    // other order it would read a moved-from string.
    call.data.outbox.push_back(Mail{account->email, "password_reset", {}, reset.token, call.data.now()});
    call.data.resets.push_back(std::move(reset));
  }
  return dataReply(Json::object(), "If the address is known, a reset link is on its way.");
}

// Sets a new password with a mailed token. The token is checked first, then the new password, then
// the second step, and nothing is stored until all of them pass.
Reply resetPassword(RouteRequest& call) {
  const std::string email = trimmed(call.text("email"));
  auto& resets = call.data.resets;
  const auto reset = std::find_if(resets.begin(), resets.end(), [&](const PasswordReset& held) {
    // A reset counts only for its own address and while its expiry lies ahead; at the exact moment
    // of expiry it is already refused.
    return normaliseEmail(held.email) == normaliseEmail(email) && sameSecret(held.token, call.text("token")) &&
           held.expiresAt > call.data.now();
  });
  Account* account = call.data.accountByEmail(email);
  if (reset == resets.end() || account == nullptr) return fieldError("token", "This password reset token is invalid.");
  FieldErrors errors;
  checkNewPassword(errors, call);
  // Returns before the second-step code is taken, so a mistyped password does not cost the user a
  // code.
  if (!errors.empty()) return firstError(errors);
  if (account->twoStep.enabled) {
    if (!call.has("code")) {
      return fieldError("code", "Enter a code from your authenticator app or a recovery code.");
    }
    if (!call.data.takeSecondStepCode(*account, call.text("code"))) return fieldError("code", "The code is invalid.");
  }
  account->password = hashPassword(call.text("password"));
  // Drops every reset of this address, not just the one used, so older links stop working too.
  // This invalidates the iterator found above, which must not be used after it.
  std::erase_if(resets, [&](const PasswordReset& held) { return normaliseEmail(held.email) == normaliseEmail(email); });
  return dataReply(Json::object(), "Your password has been reset.");
}

Reply currentUser(RouteRequest& call) {
  return dataReply(userJson(*call.account, call.origin));
}

Reply updateProfile(RouteRequest& call) {
  const std::string name = trimmed(call.text("name"));
  if (name.empty() || name.size() > 255) return fieldError("name", "The name field is required.");
  call.account->name = name;
  return dataReply(userJson(*call.account, call.origin));
}

// Stores the uploaded file in memory as it came; the bytes are not checked to be an image.
Reply uploadAvatar(RouteRequest& call) {
  const auto& parts = call.http.files;
  // The part count comes from the whole form, so a second file is refused even under another name.
  // A part without a file name is refused as well, since it is a plain field and the name supplies
  // the extension.
  if (!call.http.is_multipart_form_data() || parts.size() != 1 || !parts.contains("photo") ||
      parts.find("photo")->second.filename.empty()) {
    return fieldError("photo", "Send exactly one file, in the part \"photo\".");
  }
  const auto& part = parts.find("photo")->second;
  if (part.content.empty()) return fieldError("photo", "The photo is empty.");
  // The revision is part of the photo's path, so a replacement gets a new link: "/avatars/7-1.png"
  // becomes "/avatars/7-2.png", and a copy cached under the old link is not mistaken for the new
  // photo.
  const int revision = call.account->avatar ? call.account->avatar->revision + 1 : 1;
  call.account->avatar = Avatar{part.content, part.filename, revision};
  return dataReply(userJson(*call.account, call.origin));
}

Reply removeAvatar(RouteRequest& call) {
  call.account->avatar.reset();
  return dataReply(userJson(*call.account, call.origin));
}

// For an address already verified no code is sent, though the answer stays the same.
Reply requestVerification(RouteRequest& call) {
  if (!call.account->verifiedAt) call.data.issueCode("email_verification", call.account->email);
  return codeSentReply(call.data);
}

// An account that is already verified gets its record back without a look at the code, so
// repeating the call succeeds.
Reply confirmVerification(RouteRequest& call) {
  if (!call.account->verifiedAt) {
    if (!call.data.takeCode("email_verification", call.account->email, call.text("code"))) {
      return fieldError("code", kBadCode);
    }
    call.account->verifiedAt = call.data.now();
  }
  return dataReply(userJson(*call.account, call.origin));
}

Reply logout(RouteRequest& call) {
  // The session stays in the list and is only marked; devices and signOutDevice skip marked ones.
  call.session->revoked = true;
  return dataReply(Json::object(), "Signed out.");
}

// Chooses the content type by the extension alone. The comparison is case-sensitive, which is
// enough because avatarPath writes extensions in lower case. Other extensions, such as ".gif", or
// none are sent as plain bytes.
std::string photoType(const std::string& path) {
  const auto ends = [&](std::string_view suffix) {
    // The size test comes first, as the subtraction would wrap around for a path shorter than the
    // suffix.
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".png")) return "image/png";
  if (ends(".heic") || ends(".heif")) return "image/heic";
  return "application/octet-stream";
}

// Answers with raw bytes rather than JSON, so it builds the Reply itself.
Reply servePhoto(RouteRequest& call) {
  const std::string path = "/avatars/" + call.params["file"];
  for (const auto& [id, account] : call.data.accounts) {
    // Comparing the whole path covers id, revision and extension together: once revision 2 is
    // stored, a request for revision 1 gives 404.
    if (account.avatar && avatarPath(account) == path) return Reply{200, photoType(path), account.avatar->bytes, {}};
  }
  return Reply{404, "text/plain", "Not found.", {}};
}

}  // namespace

void registerAuthRoutes(TestService& service) {
  Router& api = service.api();
  api.add("POST", "/auth/login", Access::open, login);
  api.add("POST", "/auth/login/code/request", Access::open, requestLoginCode);
  api.add("POST", "/auth/login/code/validate", Access::open, validateLoginCode);
  api.add("GET", "/auth/register/challenge", Access::open, registrationChallenge);
  api.add("POST", "/auth/register", Access::open, registerAccount);
  api.add("POST", "/auth/register/resend", Access::open, resendRegistration);
  api.add("POST", "/auth/register/confirm", Access::open, confirmRegistration);
  api.add("POST", "/auth/social", Access::open, socialSignIn);
  api.add("POST", "/auth/password/forgot", Access::open, forgotPassword);
  api.add("POST", "/auth/password/reset", Access::open, resetPassword);
  // An unverified account may read itself, verify its address and sign out;
  // everything else answers "email_unverified".
  api.add("GET", "/auth/me", Access::signedInAnyway, currentUser);
  api.add("PATCH", "/auth/me", Access::signedIn, updateProfile);
  api.add("POST", "/auth/me/avatar", Access::signedIn, uploadAvatar);
  api.add("DELETE", "/auth/me/avatar", Access::signedIn, removeAvatar);
  api.add("POST", "/auth/email/verification/request", Access::signedInAnyway, requestVerification);
  api.add("POST", "/auth/email/verification/confirm", Access::signedInAnyway, confirmVerification);
  api.add("POST", "/auth/logout", Access::signedInAnyway, logout);
  // Goes to the site's router, not the API's, because userJson builds the link from the origin and
  // a path that has no API prefix.
  service.site().add("GET", "/avatars/{file}", Access::open, servePhoto);
}

}  // namespace lumarex::test_service
