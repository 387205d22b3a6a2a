/*
 * Builds the JSON answers and input checks that the account routes share. The JSON builders read
 * an Account, some of them together with ServiceData, and leave both as they are; sessionJson and
 * signInReply are different, because they open a session or a challenge in the service data as
 * they answer. Values that do not exist are sent as JSON null under their usual key, so an answer
 * keeps the same keys in each state.
 */
#include "service/account_records.hpp"

#include <cctype>

namespace lumarex::test_service {

namespace {

Json optionalTime(const std::optional<TimePoint>& at) {
  return at ? Json(isoUtc(*at)) : Json(nullptr);
}

// Gives the lower-cased extension with its dot, or an empty string when there is none fit for a
// URL. Only letters and digits pass, so nothing from an uploaded file name can add a slash or a
// query to the path. "Me.JPG" gives ".jpg"; "a.tar.gz" gives ".gz"; "photo." gives nothing.
std::string extensionOf(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension;
  for (char c : fileName.substr(dot + 1)) {
    // The size is tested before the character is added, so five characters pass and a sixth drops
    // the whole extension instead of cutting it short.
    if (!std::isalnum(static_cast<unsigned char>(c)) || extension.size() == 5) return {};
    extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension.empty() ? std::string() : "." + extension;
}

}  // namespace

// Account 7 with revision 2 of "Me.JPG" gives "/avatars/7-2.jpg". servePhoto finds a photo by
// building this same path again, so a change of the format changes both the link and the lookup.
std::string avatarPath(const Account& account) {
  if (!account.avatar) return {};
  return "/avatars/" + std::to_string(account.id) + "-" + std::to_string(account.avatar->revision) +
         extensionOf(account.avatar->fileName);
}

Json userJson(const Account& account, const std::string& origin) {
  Json user = Json::object();
  user["id"] = account.id;
  user["name"] = account.name;
  user["email"] = account.email;
  user["avatarUrl"] = account.avatar ? Json(origin + avatarPath(account)) : Json(nullptr);
  user["emailVerifiedAt"] = optionalTime(account.verifiedAt);
  user["createdAt"] = isoUtc(account.createdAt);
  user["syncEnabled"] = account.syncEnabled;
  user["storageQuotaGb"] = account.storageQuotaGb;
  return user;
}

Json twoFactorStatusJson(const Account& account) {
  const TwoFactor& twoStep = account.twoStep;
  Json status = Json::object();
  status["enabled"] = twoStep.enabled;
  // Codes still held while 2-step is off are reported as 0.
  status["recoveryCodesRemaining"] = twoStep.enabled ? twoStep.recoveryCodes.size() : 0;
  status["removalScheduledFor"] = optionalTime(twoStep.removalScheduledFor);
  // A suggestion needs all three: 2-step off, the suggestion switched on and reminders not
  // stopped. The reminder flag below can be true only together with it.
  const bool suggest = !twoStep.enabled && twoStep.suggestEnabling && !twoStep.remindersStopped;
  status["suggestEnabling"] = suggest;
  status["suggestionIsReminder"] = suggest && twoStep.suggestionIsReminder;
  return status;
}

Json emailChangeJson(const Account& account, const ServiceData& data) {
  Json status = Json::object();
  status["email"] = account.email;
  const auto found = data.emailChanges.find(account.id);
  if (found == data.emailChanges.end()) {
    status["pendingEmail"] = nullptr;
    status["status"] = nullptr;
    status["effectiveAt"] = nullptr;
  } else {
    status["pendingEmail"] = found->second.newEmail;
    status["status"] = found->second.status;
    status["effectiveAt"] = optionalTime(found->second.effectiveAt);
  }
  return status;
}

Json deletionJson(const Account& account, const ServiceData& data) {
  Json status = Json::object();
  const auto found = data.deletions.find(account.id);
  // Both branches have to be std::string, since the stored status is one; the same need for one
  // type explains Json(nullptr) in the lines below.
  status["status"] = found == data.deletions.end() ? std::string("none") : found->second.status;
  status["graceDays"] = data.knobs.deletionGraceDays;
  status["codeExpiresAt"] = found == data.deletions.end() ? Json(nullptr) : optionalTime(found->second.codeExpiresAt);
  status["scheduledFor"] = found == data.deletions.end() ? Json(nullptr) : optionalTime(found->second.scheduledFor);
  return status;
}

// Each call opens another session, so call it once for a sign-in and only after every check has
// passed.
Json sessionJson(RouteRequest& call, const Account& account, const std::string& deviceName) {
  const Session& session = call.data.openSession(account, deviceName);
  Json answer = Json::object();
  answer["token"] = session.token;
  answer["tokenType"] = "Bearer";
  answer["user"] = userJson(account, call.origin);
  return answer;
}

Reply signInReply(RouteRequest& call, const Account& account, const std::string& deviceName) {
  // With 2-step on, no session is opened here: the client gets a challenge token instead, and the
  // device name goes into the challenge.
  if (account.twoStep.enabled) {
    const SignInChallenge& challenge = call.data.openSignInChallenge(account, deviceName);
    Json answer = Json::object();
    answer["requiresSecondStep"] = true;
    answer["challengeToken"] = challenge.token;
    answer["challengeExpiresInMinutes"] =
        std::chrono::duration_cast<std::chrono::minutes>(call.data.knobs.signInChallengeLifetime).count();
    return dataReply(answer);
  }
  return dataReply(sessionJson(call, account, deviceName));
}

std::string trimmed(const std::string& text) {
  std::size_t start = 0;
  // Stopping at start keeps a text of spaces alone from running past the front: both positions
  // meet and the result is empty.
  std::size_t end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(start, end - start);
}

bool looksLikeEmail(const std::string& email) {
  const auto at = email.find('@');
  // A rough check, not the full address grammar: one "@" with something on both sides, no white
  // space and at most 255 bytes. "a@b" passes; "@b", "a@" and "a@b@c" do not.
  return email.size() <= 255 && at != std::string::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string::npos && email.find_first_of(" \t\r\n") == std::string::npos;
}

bool longEnoughPassword(const std::string& password) {
  std::size_t codePoints = 0;
  for (unsigned char c : password) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once at its first byte: "é" is two bytes (c3 a9) but adds 1.
    if ((c & 0xc0) != 0x80) ++codePoints;
  }
  return codePoints >= 10;
}

}  // namespace lumarex::test_service
