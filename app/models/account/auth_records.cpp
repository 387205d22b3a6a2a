/*
 * Converts the service's sign-in and registration answers into records through the strict readers
 * of answer_fields. A login answer is sorted into its three outcomes first, and only the last of
 * them is read on as a session with its user. Some values are read merely to check their kind and
 * then dropped, so a wrong kind still throws.
 */
#include "models/account/auth_records.hpp"

#include "models/account/answer_fields.hpp"

namespace lumarex {

namespace fields = answer_fields;
using Json = nlohmann::ordered_json;

namespace {

Json orNull(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// The keys match those fromJson reads, so a stored user can be read back; change both together.
Json AuthUser::toJson() const {
  Json map = Json::object();
  map["id"] = id;
  map["name"] = name;
  map["email"] = email;
  map["avatarUrl"] = orNull(avatarUrl);
  map["emailVerifiedAt"] = orNull(emailVerifiedAt);
  map["createdAt"] = orNull(createdAt);
  map["syncEnabled"] = syncEnabled;
  map["storageQuotaGb"] = storageQuotaGb;
  return map;
}

AuthUser AuthUser::fromJson(const Json& map) {
  constexpr const char* kRecord = "AuthUser";
  AuthUser user;
  user.id = fields::requiredInteger(map, kRecord, "id");
  user.name = fields::requiredText(map, kRecord, "name");
  user.email = fields::requiredText(map, kRecord, "email");
  user.avatarUrl = fields::text(map, kRecord, "avatarUrl");
  user.emailVerifiedAt = fields::text(map, kRecord, "emailVerifiedAt");
  user.createdAt = fields::text(map, kRecord, "createdAt");
  // Missing or null gives the default, but a value of another kind, such as the text "true", still
  // throws.
  user.syncEnabled = fields::flag(map, kRecord, "syncEnabled").value_or(false);
  user.storageQuotaGb = fields::integer(map, kRecord, "storageQuotaGb").value_or(0);
  return user;
}

AuthSession AuthSession::fromJson(const Json& map) {
  constexpr const char* kRecord = "AuthSession";
  AuthSession session;
  session.token = fields::requiredText(map, kRecord, "token");
  // The result is dropped on purpose: the call throws when the text is missing.
  fields::requiredText(map, kRecord, "tokenType");
  session.user = AuthUser::fromJson(fields::object(map, kRecord, "user"));
  return session;
}

AuthLoginResult AuthLoginResult::fromJson(const Json& map) {
  constexpr const char* kRecord = "AuthLoginResult";
  AuthLoginResult result;
  // The e-mail code is tested first, so it wins when both flags are true, and no challenge token
  // is read then.
  if (fields::flag(map, kRecord, "requiresEmailCode").value_or(false)) {
    fields::integer(map, kRecord, "expiresInMinutes");
    result.requiresEmailCode = true;
    return result;
  }
  if (fields::flag(map, kRecord, "requiresSecondStep").value_or(false)) {
    // Optional and not kept; only a wrong kind matters here.
    fields::integer(map, kRecord, "challengeExpiresInMinutes");
    result.challengeToken = fields::requiredText(map, kRecord, "challengeToken");
    return result;
  }
  // The session's fields lie directly in this answer, not under a key of their own, so an error
  // about a missing token names AuthSession.
  result.session = AuthSession::fromJson(map);
  return result;
}

RegistrationChallenge RegistrationChallenge::fromJson(const Json& map) {
  constexpr const char* kRecord = "RegistrationChallenge";
  RegistrationChallenge challenge;
  challenge.challenge = fields::requiredText(map, kRecord, "challenge");
  challenge.difficulty = fields::requiredInteger(map, kRecord, "difficulty");
  fields::integer(map, kRecord, "expiresInSeconds");
  return challenge;
}

// The record has no fields, so an answer without the key is accepted and only a mistyped one
// throws.
RegistrationCodeSent RegistrationCodeSent::fromJson(const Json& map) {
  fields::integer(map, "RegistrationCodeSent", "expiresInMinutes");
  return {};
}

}  // namespace lumarex
