#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/local_time.hpp"

namespace lumarex {

// The state of an e-mail address change as the service reports it.
struct EmailChangeStatus {
  static constexpr const char* kConfirmedWaiting = "confirmed_waiting";

  std::string email;
  // None: no change under way.
  std::optional<std::string> pendingEmail;
  std::optional<std::string> status;
  // When a confirmed change takes effect; none when absent or not an ISO
  // 8601 date and time.
  std::optional<localtime::Moment> effectiveAt;

  // Confirmed, and waiting for `effectiveAt`.
  bool isWaiting() const { return status == kConfirmedWaiting; }

  // Lenient: a field of the wrong kind reads as absent.
  static EmailChangeStatus fromJson(const nlohmann::ordered_json& map);

  bool operator==(const EmailChangeStatus&) const = default;
};

}  // namespace lumarex
