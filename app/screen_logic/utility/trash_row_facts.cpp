/*
 * Derives a trash row's remaining days, urgency and subtitle from one item.
 */
#include "screen_logic/utility/trash_row_facts.hpp"

#include "media/library/trash_retention.hpp"
#include "screen_logic/format/byte_size_format.hpp"

namespace lumarex::utility {

TrashRowFacts trashRowFacts(const AppLocalizations& texts, const TrashedItem& item, localtime::Moment now) {
  const int days = trash_retention::daysLeft(item.deletedAt, now);
  return {.daysLeft = days,
          .urgent = days <= kTrashUrgentDays,
          .subtitle = texts.trashDaysLeft(days) + " · " + formatByteSize(item.sizeBytes)};
}

}  // namespace lumarex::utility
