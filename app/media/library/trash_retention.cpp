#include "media/library/trash_retention.hpp"

#include <algorithm>

namespace lumarex::trash_retention {

int daysLeft(localtime::Moment deletedAt, localtime::Moment now) {
  if (deletedAt > now) return kRetentionDays;
  // Compared before subtracting, so a time near the range's end cannot
  // overflow the difference.
  if (deletedAt <= now - std::chrono::days(kRetentionDays)) return 0;
  const auto wholeDays = std::chrono::floor<std::chrono::days>(now - deletedAt).count();
  return static_cast<int>(std::clamp<std::int64_t>(kRetentionDays - wholeDays, 0, kRetentionDays));
}

bool isExpired(localtime::Moment deletedAt, localtime::Moment now) {
  return daysLeft(deletedAt, now) < 1;
}

}  // namespace lumarex::trash_retention
