/*
 * Turns detected occasions into the flat list of headings and rows that a screen shows, with all
 * texts already localised. entriesFor drives it and asks coverIn, titleFor and datesFor for the
 * parts of a row; the item map, country names, locale and texts come in through the context. The
 * remaining functions word a home location and decide an empty-state question. Nothing here keeps
 * state, so equal inputs give equal entries.
 */
#include "screen_logic/occasions/occasion_entries.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "core/number_text.hpp"
#include "models/intelligence/occasion_detection.hpp"
#include "screen_logic/format/media_date_format.hpp"

namespace lumarex::occasions {

namespace {

// std::to_chars ignores the process locale, so the separator is a point everywhere: 48.137 gives
// "48.14". The buffer has ample room for a latitude or longitude.
std::string twoDecimals(double value) {
  std::array<char, 64> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 2).ptr;
  return std::string(text.data(), end);
}

std::string formatDate(const localtime::Moment& moment, const std::string& localeId) {
  // Converted to local time first, since the same moment can fall on different calendar days; the
  // skeleton names the fields and the locale decides their order and form.
  return formatDateSkeleton(localeId, "yMMMd", localtime::toLocal(moment));
}

std::optional<std::string> idOf(const std::optional<AlbumMediaItem>& item) {
  if (!item) return std::nullopt;
  return item->id;
}

}  // namespace

// Covers are compared by id alone, so an item whose other details changed still counts as the same
// cover; two rows without a cover match as well.
bool RowEntry::operator==(const RowEntry& other) const {
  return occasion == other.occasion && idOf(cover) == idOf(other.cover) && title == other.title &&
         dates == other.dates && count == other.count;
}

std::optional<AlbumMediaItem> coverIn(const MediaOccasion& occasion,
                                      const std::unordered_map<std::string, AlbumMediaItem>& itemsById) {
  // The occasion's own order decides. With ids a, b, c and a gone from the library, b becomes the
  // cover; if none is left the row has no cover.
  for (const std::string& id : occasion.itemIds) {
    if (const auto found = itemsById.find(id); found != itemsById.end()) return found->second;
  }
  return std::nullopt;
}

// Falls from the narrowest name to the widest: town, region, country. An empty string counts as
// missing at each step, and a country code without a known name is shown as it is.
std::string titleFor(const MediaOccasion& occasion, const EntryContext& context) {
  const OccasionNameParts parts = occasionNameParts(occasion);
  if (parts.town && !parts.town->empty()) return *parts.town;
  if (parts.region && !parts.region->empty()) return *parts.region;
  if (parts.countryCode && !parts.countryCode->empty()) {
    const auto name = context.countryNames.find(*parts.countryCode);
    if (name != context.countryNames.end() && !name->second.empty()) return name->second;
    return *parts.countryCode;
  }
  // Reached only when no single name fits. Three countries give the text for several countries
  // with the number 3; none or one gives the untitled text.
  if (occasion.countries.size() < 2) return context.l10n.occasionsUntitled();
  return context.l10n.occasionsMultipleCountries(static_cast<std::int64_t>(occasion.countries.size()));
}

std::string datesFor(const MediaOccasion& occasion, const EntryContext& context) {
  // Two moments on the same day give one date instead of a range with equal ends.
  if (dayKey(occasion.start) == dayKey(occasion.end))
    return context.l10n.occasionsSingleDate(formatDate(occasion.start, context.localeId));
  return context.l10n.occasionsDateRange(formatDate(occasion.start, context.localeId),
                                         formatDate(occasion.end, context.localeId));
}

std::vector<Entry> entriesFor(const std::vector<MediaOccasion>& occasions, const EntryContext& context) {
  const std::array<std::pair<OccasionKind, std::string>, 3> sections{{
      {OccasionKind::trip, context.l10n.occasionsTripsLabel()},
      {OccasionKind::dayOut, context.l10n.occasionsDaysOutLabel()},
      {OccasionKind::event, context.l10n.occasionsEventsLabel()},
  }};
  std::vector<Entry> entries;
  // The section order is fixed, while occasions keep their given order within a section. The input
  // event, trip A, trip B becomes trips heading, A, B, events heading, event; the days-out heading
  // is left out because it would have no rows.
  for (const auto& [kind, label] : sections) {
    bool headed = false;
    for (const MediaOccasion& occasion : occasions) {
      if (occasion.kind != kind) continue;
      if (!headed) entries.emplace_back(HeadingEntry{label});
      headed = true;
      entries.emplace_back(RowEntry{
          .occasion = occasion,
          .cover = coverIn(occasion, context.itemsById),
          .title = titleFor(occasion, context),
          .dates = datesFor(occasion, context),
          .count = context.l10n.occasionsItemCount(static_cast<std::int64_t>(occasion.itemIds.size())),
      });
    }
  }
  return entries;
}

std::string coordinatesText(double lat, double lon, const AppLocalizations& l10n) {
  return l10n.occasionsHomeCoordinates(twoDecimals(lat), twoDecimals(lon));
}

// A place whose label is empty is treated like no place, so the name falls back to the
// coordinates.
std::string homeName(const HomeLocation& home, const AppLocalizations& l10n) {
  if (home.place && !home.place->label().empty()) return home.place->label();
  return coordinatesText(home.lat, home.lon, l10n);
}

// Built from the position only, so the key stays the same when the candidate's place name changes
// or arrives later.
std::string homeCandidateKey(const HomeLocation& candidate) {
  return "home-candidate-" + numberText(candidate.lat, NumberTextStyle::record) + "," +
         numberText(candidate.lon, NumberTextStyle::record);
}

bool emptyForLackOfPlaces(std::int64_t itemCount, bool anyLocated) {
  // With no items at all the answer is false: the list is then empty for want of media, not of
  // places.
  return itemCount >= 1 && !anyLocated;
}

}  // namespace lumarex::occasions
