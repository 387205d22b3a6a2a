#pragma once

#include <cstdint>
#include <optional>

namespace lumarex {

enum class AccountStorageLevel { normal, nearlyFull, full };

// How much of the account's cloud storage is used, as the account screen
// shows it.
struct AccountStorageUse {
  std::int64_t usedBytes = 0;
  std::int64_t quotaBytes = 0;
  // Used over quota, within 0..1; 0 when nothing is used.
  double fraction = 0;
  // Full from the whole quota on, nearly full from 90 %.
  AccountStorageLevel level = AccountStorageLevel::normal;

  std::int64_t remainingBytes() const { return quotaBytes > usedBytes ? quotaBytes - usedBytes : 0; }
  bool operator==(const AccountStorageUse&) const = default;
};

inline constexpr std::int64_t kBytesPerQuotaGb = std::int64_t{1} << 30;

// The use of a quota of `quotaGb` GiB; none when the quota is 0 or less
// (nothing to show). A quota too large for a byte count is held at the
// largest one.
std::optional<AccountStorageUse> accountStorageUse(std::int64_t quotaGb, std::int64_t usedBytes);

}  // namespace lumarex
