/*
 * Turns an answer about an account deletion into a status, leniently. fromAnswer unwraps "data"
 * and hands it to fromJson, where each field is read by a helper with its own fallback, so one
 * mistyped field does not spoil the others.
 */
#include "models/account/account_deletion_status.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace lumarex {
namespace {

using Json = nlohmann::ordered_json;

std::optional<localtime::Moment> timeOf(const Json& data, const char* key) {
  const auto found = data.find(key);
  if (found == data.end() || !found->is_string()) return std::nullopt;
  const auto& text = found->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return localtime::parse(text);
}

// A missing or non-text status gives the same result as an unknown one.
AccountDeletionState stateOf(const Json& data) {
  const auto found = data.find("status");
  if (found == data.end() || !found->is_string()) return AccountDeletionState::none;
  const auto& text = found->get_ref<const std::string&>();
  if (text == "pending_confirmation") return AccountDeletionState::pendingConfirmation;
  if (text == "scheduled") return AccountDeletionState::scheduled;
  return AccountDeletionState::none;
}

std::int64_t graceDaysOf(const Json& data) {
  const auto found = data.find("graceDays");
  // A number sent as text, such as "14", also gives the default of 7.
  if (found == data.end() || !found->is_number()) return AccountDeletionStatus::kDefaultGraceDays;
  if (found->is_number_integer()) {
    // The JSON library counts unsigned values as integers too, so those above the signed maximum
    // are capped before the conversion could wrap them to negative.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      return std::numeric_limits<std::int64_t>::max();
    }
    return found->get<std::int64_t>();
  }
  // Truncated toward zero; a value beyond the integer range keeps its end.
  const double days = std::trunc(found->get<double>());
  // The limit lies just below 2^63, about 9.223e18, so the cast below stays in range. 7.9 gives 7
  // and -0.5 gives 0.
  if (days >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (days <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(days);
}

}  // namespace

AccountDeletionStatus AccountDeletionStatus::fromAnswer(const Json& answer) {
  if (answer.is_object()) {
    const auto data = answer.find("data");
    if (data != answer.end() && data->is_object()) return fromJson(*data);
  }
  // An empty object yields the defaults: state none, 7 days and no times.
  return fromJson(Json::object());
}

AccountDeletionStatus AccountDeletionStatus::fromJson(const Json& data) {
  AccountDeletionStatus status;
  if (!data.is_object()) return status;
  status.state = stateOf(data);
  status.graceDays = graceDaysOf(data);
  status.codeExpiresAt = timeOf(data, "codeExpiresAt");
  status.scheduledFor = timeOf(data, "scheduledFor");
  return status;
}

}  // namespace lumarex
