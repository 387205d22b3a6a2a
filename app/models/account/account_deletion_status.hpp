#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/local_time.hpp"

namespace lumarex {

// Where a deletion of the account stands.
enum class AccountDeletionState {
  none,                 // no deletion under way
  pendingConfirmation,  // a code was mailed and waits to be entered
  scheduled,            // confirmed; the account is erased at `scheduledFor`
};

// The service's view of a deletion of the account, as every answer of the
// deletion endpoints carries it.
struct AccountDeletionStatus {
  static constexpr std::int64_t kDefaultGraceDays = 7;

  AccountDeletionState state = AccountDeletionState::none;
  // Days between the confirmation and the erasure.
  std::int64_t graceDays = kDefaultGraceDays;
  std::optional<localtime::Moment> codeExpiresAt;
  std::optional<localtime::Moment> scheduledFor;

  // Reads the "data" object of an answer; an absent or non-object "data"
  // reads as an empty object.
  static AccountDeletionStatus fromAnswer(const nlohmann::ordered_json& answer);
  // Lenient: "status" is matched exactly (any other text is `none`), a
  // "graceDays" number is truncated to whole days, and a time that is not a
  // non-empty ISO 8601 text reads as absent.
  static AccountDeletionStatus fromJson(const nlohmann::ordered_json& data);

  bool operator==(const AccountDeletionStatus&) const = default;
};

}  // namespace lumarex
