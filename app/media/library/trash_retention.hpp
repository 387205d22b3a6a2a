#pragma once

#include "core/local_time.hpp"

// How long deleted files stay in the trash before they are erased.
namespace lumarex::trash_retention {

inline constexpr int kRetentionDays = 30;

// 30 minus the whole days (elapsed time divided by 24 hours, fraction
// dropped) since `deletedAt`, held within 0..30; a future deletedAt gives 30.
int daysLeft(localtime::Moment deletedAt, localtime::Moment now);

// Once 30 whole days have passed (fewer than 1 day left).
bool isExpired(localtime::Moment deletedAt, localtime::Moment now);

}  // namespace lumarex::trash_retention
