/*
 * Turns 2-step answers into plain value records and derives reduced copies of a status. Absent
 * status fields fall back to defaults, while an enrolment asks for both of its texts. The copies
 * build on each other, and an absent status stays absent through both.
 */
#include "models/account/two_factor_records.hpp"

#include "models/account/answer_fields.hpp"

namespace lumarex {

namespace fields = answer_fields;
using Json = nlohmann::ordered_json;

TwoFactorStatus TwoFactorStatus::fromJson(const Json& map) {
  constexpr const char* kRecord = "TwoFactorStatus";
  TwoFactorStatus status;
  status.enabled = fields::flag(map, kRecord, "enabled").value_or(false);
  status.recoveryCodesRemaining = fields::integer(map, kRecord, "recoveryCodesRemaining").value_or(0);
  if (const auto text = fields::text(map, kRecord, "removalScheduledFor")) {
    // Only the instant of the parsed text is kept, rewrapped as a local time; a text that does not
    // parse leaves the field empty.
    if (const auto parsed = parseIsoTime(*text)) status.removalScheduledFor = RecordTime::local(parsed->moment);
  }
  status.suggestEnabling = fields::flag(map, kRecord, "suggestEnabling").value_or(false);
  status.suggestionIsReminder = fields::flag(map, kRecord, "suggestionIsReminder").value_or(false);
  return status;
}

std::optional<TwoFactorStatus> withoutSuggestion(const std::optional<TwoFactorStatus>& status) {
  if (!status) return std::nullopt;
  TwoFactorStatus copy = *status;
  copy.suggestEnabling = false;
  copy.suggestionIsReminder = false;
  return copy;
}

std::optional<TwoFactorStatus> withoutSuggestionOrRemoval(const std::optional<TwoFactorStatus>& status) {
  auto copy = withoutSuggestion(status);
  if (copy) copy->removalScheduledFor.reset();
  return copy;
}

TwoFactorEnrolment TwoFactorEnrolment::fromJson(const Json& map) {
  constexpr const char* kRecord = "TwoFactorEnrolment";
  // Filled by position, so the order must match the struct's members: both are strings, and a swap
  // would still compile.
  return {fields::requiredText(map, kRecord, "secret"), fields::requiredText(map, kRecord, "provisioningUri")};
}

}  // namespace lumarex
