#include "services/intelligence/media_search.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "models/intelligence/text_fold.hpp"

namespace lumarex {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames{"january",   "february", "march",    "april",
                                                       "may",       "june",     "july",     "august",
                                                       "september", "october",  "november", "december"};

void addPiece(std::string& haystack, std::string_view piece) {
  haystack += ' ';
  haystack += piece;
}

}  // namespace

std::string haystackFor(const AlbumMediaItem& item, const AlbumTitleFor& albumTitleFor,
                        const std::optional<MediaPlaceName>& place) {
  std::string haystack = foldForSearch(item.fileName);
  if (albumTitleFor) {
    if (auto title = albumTitleFor(item); title && !title->empty())
      addPiece(haystack, foldForSearch(std::move(*title)));
  }
  if (item.takenAt) {
    const localtime::CivilTime taken = localtime::toLocal(*item.takenAt);
    const std::string year = std::to_string(taken.year);
    const std::string month = twoDigits(taken.month);
    addPiece(haystack, year);
    addPiece(haystack, month);
    addPiece(haystack, year + "-" + month);
    addPiece(haystack, kMonthNames[static_cast<std::size_t>(taken.month - 1)]);
  }
  if (place) {
    addPiece(haystack, foldForSearch(place->town));
    if (!place->region.empty()) addPiece(haystack, foldForSearch(place->region));
    if (!place->countryName.empty()) addPiece(haystack, foldForSearch(place->countryName));
  }
  addPiece(haystack, item.type == AlbumMediaType::video ? "video" : "photo");
  return haystack;
}

std::string mediaSearchHaystack(const AlbumMediaItem& item, const std::optional<std::string>& albumTitle,
                                const std::optional<MediaPlaceName>& place) {
  AlbumTitleFor titleFor;
  if (albumTitle) titleFor = [&albumTitle](const AlbumMediaItem&) { return albumTitle; };
  return haystackFor(item, titleFor, place);
}

std::vector<std::string> foldedNamesOf(const MediaPlaceName& place) {
  std::vector<std::string> names;
  for (const std::string* part : {&place.town, &place.region, &place.countryName, &place.countryCode}) {
    const std::vector<std::string> words = foldToWords(*part);
    if (words.empty()) continue;
    std::string joined = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) joined.append(" ").append(words[i]);
    if (std::find(names.begin(), names.end(), joined) == names.end()) names.push_back(std::move(joined));
  }
  return names;
}

SearchIndex::SearchIndex() : directory_(std::make_shared<const MediaPlaceDirectory>()) {
  suggested_.directory = directory_;
}

bool SearchIndex::index(const MediaItems& items, const AlbumTitleFor& albumTitleFor, const PlaceFor& placeFor) {
  if (items == indexed_) return false;
  std::unordered_map<std::string, std::string> haystacks;
  std::unordered_map<std::string, std::vector<std::string>> placeNames;
  std::vector<MediaPlaceName> places;
  if (items) {
    haystacks.reserve(items->size());
    for (const AlbumMediaItem& item : *items) {
      std::optional<MediaPlaceName> place = placeFor ? placeFor(item) : std::nullopt;
      haystacks[item.id] = haystackFor(item, albumTitleFor, place);
      if (place) {
        placeNames[item.id] = foldedNamesOf(*place);
        places.push_back(std::move(*place));
      }
    }
  }
  auto directory = std::make_shared<const MediaPlaceDirectory>(buildPlaceDirectory(places));
  std::unordered_map<std::string, std::string> labels;
  for (const LibraryPlace& place : directory->places) {
    const std::vector<std::string> words = foldToWords(place.name);
    std::string joined;
    for (const std::string& word : words) joined.append(joined.empty() ? "" : " ").append(word);
    labels.try_emplace(std::move(joined), place.name);
  }
  // Applied together, so that a filter never sees the haystacks of one list
  // with the places of another.
  indexed_ = items;
  haystacks_ = std::move(haystacks);
  placeNames_ = std::move(placeNames);
  placeLabels_ = std::move(labels);
  prepared_ = PreparedPlaces(directory->foldedNames);
  directory_ = std::move(directory);
  dropQueryMemos();
  return true;
}

void SearchIndex::useLocale(const std::string& localeKey) {
  if (localeKey == localeKey_) return;
  localeKey_ = localeKey;
  dateSymbols_ = readDateSymbols(localeKey);
  dropQueryMemos();
}

void SearchIndex::dropQueryMemos() {
  parsedText_ = std::string(1, '\0');
  parsed_ = MediaSearchQuery{};
  filtered_.reset();
}

const MediaSearchQuery& SearchIndex::parse(std::string_view text, localtime::Moment now) {
  if (text != parsedText_) {
    parsed_ = parseFresh(text, now);
    parsedText_ = std::string(text);
  }
  return parsed_;
}

MediaSearchQuery SearchIndex::parseFresh(std::string_view text, localtime::Moment now) const {
  return parseMediaSearchQuery(text, dateSymbols_.monthNames, now, prepared_);
}

MediaItems SearchIndex::filter(std::string_view text, const MediaItems& items, localtime::Moment now) {
  const MediaSearchQuery& query = parse(text, now);
  if (query.isEmpty() || !items) return std::make_shared<const std::vector<AlbumMediaItem>>();
  if (filtered_ && filtered_->text == text && filtered_->items == items) return filtered_->result;
  auto result = std::make_shared<std::vector<AlbumMediaItem>>();
  for (const AlbumMediaItem& item : *items) {
    if (matches(item, query)) result->push_back(item);
  }
  filtered_ = Filtered{std::string(text), items, std::move(result)};
  return filtered_->result;
}

bool SearchIndex::matches(const AlbumMediaItem& item, const MediaSearchQuery& query) {
  if (query.type && item.type != *query.type) return false;
  if (query.favourites && !item.isFavorite) return false;
  if (query.from || query.to) {
    if (!item.takenAt) return false;
    if (query.from && *item.takenAt < *query.from) return false;
    if (query.to && !(*item.takenAt < *query.to)) return false;
  }
  if (!query.places.empty()) {
    const auto names = placeNames_.find(item.id);
    if (names == placeNames_.end()) return false;
    const bool named = std::any_of(query.places.begin(), query.places.end(), [&](const std::string& place) {
      return std::find(names->second.begin(), names->second.end(), place) != names->second.end();
    });
    if (!named) return false;
  }
  if (!query.words.empty()) {
    auto haystack = haystacks_.find(item.id);
    if (haystack == haystacks_.end()) haystack = haystacks_.emplace(item.id, mediaSearchHaystack(item)).first;
    for (const std::string& word : query.words) {
      if (haystack->second.find(word) == std::string::npos) return false;
    }
  }
  return true;
}

const std::vector<LibraryPlace>& SearchIndex::suggestionsFor(std::string_view word) {
  if (word != suggested_.word || suggested_.directory != directory_) {
    suggested_.places = suggestPlaces(*directory_, word);
    suggested_.word = std::string(word);
    suggested_.directory = directory_;
  }
  return suggested_.places;
}

}  // namespace lumarex
