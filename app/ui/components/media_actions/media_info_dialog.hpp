#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "l10n/app_localizations.hpp"
#include "media/metadata/local_media_details.hpp"
#include "models/album_media_item.hpp"
#include "screen_logic/format/media_date_format.hpp"

namespace lumarex::ui {

struct MediaInfoEntry {
  std::string label;
  std::string value;
  bool operator==(const MediaInfoEntry&) const = default;
};

// What is known about one media item: a summary, and every embedded
// metadata entry on request. It reads nothing itself: the loaders do, and
// until they answer the rows show what the item record knows.
class MediaInfoDialog {
 public:
  using SummaryLoader = std::function<Task<LocalMediaDetails>(AlbumMediaItem)>;
  using SectionsLoader = std::function<Task<std::vector<LocalMediaMetadataSection>>(AlbumMediaItem)>;

  // The summary rows from the details once they are there (none before).
  static std::vector<MediaInfoEntry> buildSummaryEntries(const AppLocalizations& texts, const MediaDateContext& dates,
                                                         const AlbumMediaItem& item,
                                                         const std::optional<LocalMediaDetails>& details);
  static std::string sectionTitle(const AppLocalizations& texts, LocalMediaMetadataSectionKind kind);

  // Shows the dialog until it is closed. The summary is loaded once; the
  // sections the first time they are shown, and kept.
  static Task<void> show(NavigatorKey key, AlbumMediaItem item, SummaryLoader summary, SectionsLoader sections);
};

}  // namespace lumarex::ui
