#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "models/intelligence/home_location.hpp"
#include "models/intelligence/media_occasions.hpp"

// What the occasions screen shows of each occasion and of home, without a
// display.
namespace lumarex::occasions {

// A section's label.
struct HeadingEntry {
  std::string label;
  bool operator==(const HeadingEntry&) const = default;
};

// One occasion's row.
struct RowEntry {
  MediaOccasion occasion;
  std::optional<AlbumMediaItem> cover;
  std::string title;
  std::string dates;
  std::string count;
  // Covers count as equal when they are the same item.
  bool operator==(const RowEntry& other) const;
};

using Entry = std::variant<HeadingEntry, RowEntry>;

// What the texts of the rows need besides the occasion.
struct EntryContext {
  const AppLocalizations& l10n;
  // The locale the dates are written in ("de", "en_US").
  std::string localeId;
  const std::unordered_map<std::string, AlbumMediaItem>& itemsById;
  // Country names by code, from the last load's location records.
  const std::map<std::string, std::string>& countryNames;
};

// The first of the occasion's items that the library holds, or none.
std::optional<AlbumMediaItem> coverIn(const MediaOccasion& occasion,
                                      const std::unordered_map<std::string, AlbumMediaItem>& itemsById);

// The town, else the region, else the country's name (or code), else
// "That afternoon", or the number of countries when there are several.
std::string titleFor(const MediaOccasion& occasion, const EntryContext& context);

// One date when the occasion starts and ends on the same local day, else the
// range; abbreviated month, day and year in the locale's order.
std::string datesFor(const MediaOccasion& occasion, const EntryContext& context);

// Trips, then days out, then events, each under its heading and only when it
// has occasions; the occasions keep their order.
std::vector<Entry> entriesFor(const std::vector<MediaOccasion>& occasions, const EntryContext& context);

// "52.52, 13.40": both with exactly two decimals.
std::string coordinatesText(double lat, double lon, const AppLocalizations& l10n);

// The place's label, else the coordinates.
std::string homeName(const HomeLocation& home, const AppLocalizations& l10n);

// "home-candidate-52.52,13.4": the reals as records keep them.
std::string homeCandidateKey(const HomeLocation& candidate);

// The empty view says that no photograph carries a location when the
// library has items and none has stored coordinates.
bool emptyForLackOfPlaces(std::int64_t itemCount, bool anyLocated);

}  // namespace lumarex::occasions
