/*
 * Reads the state of an e-mail address change field by field, so a missing or mistyped text
 * affects only its own field.
 */
#include "models/account/email_change_status.hpp"

namespace lumarex {
namespace {

// Unlike the readers in answer_fields, a wrong kind gives none here instead of throwing.
std::optional<std::string> textOf(const nlohmann::ordered_json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  auto found = map.find(key);
  if (found == map.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

EmailChangeStatus EmailChangeStatus::fromJson(const nlohmann::ordered_json& map) {
  EmailChangeStatus status;
  // The address is not optional, so a missing one becomes empty text.
  status.email = textOf(map, "email").value_or("");
  status.pendingEmail = textOf(map, "pendingEmail");
  status.status = textOf(map, "status");
  if (const auto text = textOf(map, "effectiveAt")) status.effectiveAt = localtime::parse(*text);
  return status;
}

}  // namespace lumarex
