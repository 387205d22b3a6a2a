#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "models/record_time.hpp"

namespace lumarex {

// The account's 2-step state as the status answer gives it.
struct TwoFactorStatus {
  bool enabled = false;
  std::int64_t recoveryCodesRemaining = 0;
  // A removal asked for without the authenticator, pending on the service;
  // a local time.
  std::optional<RecordTime> removalScheduledFor;
  bool suggestEnabling = false;
  bool suggestionIsReminder = false;

  // RecordTypeError for a field of the wrong kind; an unreadable time reads
  // as none.
  static TwoFactorStatus fromJson(const nlohmann::ordered_json& map);

  bool operator==(const TwoFactorStatus&) const = default;
};

// The same status with both suggestion flags off.
std::optional<TwoFactorStatus> withoutSuggestion(const std::optional<TwoFactorStatus>& status);
// The same with no removal pending either.
std::optional<TwoFactorStatus> withoutSuggestionOrRemoval(const std::optional<TwoFactorStatus>& status);

// A set-up begun: the secret lives only in memory until it is confirmed or
// dropped.
struct TwoFactorEnrolment {
  std::string secret;
  std::string provisioningUri;

  static TwoFactorEnrolment fromJson(const nlohmann::ordered_json& map);

  bool operator==(const TwoFactorEnrolment&) const = default;
};

}  // namespace lumarex
