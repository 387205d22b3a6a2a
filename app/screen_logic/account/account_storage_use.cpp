#include "screen_logic/account/account_storage_use.hpp"

#include <algorithm>
#include <limits>

namespace lumarex {

std::optional<AccountStorageUse> accountStorageUse(std::int64_t quotaGb, std::int64_t usedBytes) {
  if (quotaGb <= 0) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  AccountStorageUse use;
  use.usedBytes = std::max<std::int64_t>(usedBytes, 0);
  use.quotaBytes = quotaGb > kMax / kBytesPerQuotaGb ? kMax : quotaGb * kBytesPerQuotaGb;
  // Whole-byte comparisons decide the level, so exactly 90 % is nearly full
  // whatever the rounding of the fraction.
  if (use.usedBytes > 0) {
    use.fraction = std::clamp(static_cast<double>(use.usedBytes) / static_cast<double>(use.quotaBytes), 0.0, 1.0);
  }
  if (use.usedBytes >= use.quotaBytes) {
    use.level = AccountStorageLevel::full;
  } else if (use.usedBytes >= use.quotaBytes - use.quotaBytes / 10) {
    // used ≥ 9/10 of the quota: q − ⌊q/10⌋ is ⌈9q/10⌉, without overflow.
    use.level = AccountStorageLevel::nearlyFull;
  }
  return use;
}

}  // namespace lumarex
