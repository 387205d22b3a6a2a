#pragma once

#include <string>

#include "core/local_time.hpp"
#include "l10n/app_localizations.hpp"
#include "models/trashed_item.hpp"

namespace lumarex::utility {

// What a row of the trash says under its file name.
struct TrashRowFacts {
  int daysLeft = 0;
  // Drawn in the error colour: 3 days or fewer left.
  bool urgent = false;
  // "3 days left · 1.5 KB"
  std::string subtitle;
  bool operator==(const TrashRowFacts&) const = default;
};

inline constexpr int kTrashUrgentDays = 3;

TrashRowFacts trashRowFacts(const AppLocalizations& texts, const TrashedItem& item, localtime::Moment now);

}  // namespace lumarex::utility
