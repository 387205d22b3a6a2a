#include "services/intelligence/media_search.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "models/intelligence/text_fold.hpp"

namespace lumarex {
namespace {

void addPiece(std::string& haystack, std::string_view piece) {
  haystack += ' ';
  haystack += piece;
}

// The haystack with the album title and place pieces folded by `fold`.
template <typename Fold>
std::string buildHaystack(const AlbumMediaItem& item, const std::optional<std::string>& title,
                          const MediaPlaceName* place, Fold&& fold) {
  std::string haystack = foldForSearch(item.fileName);
  if (title && !title->empty()) addPiece(haystack, fold(*title));
  if (item.takenAt) {
    // Written in place: an index makes these pieces for every item.
    const localtime::CivilTime taken = localtime::toLocal(*item.takenAt);
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, taken.year);
    const std::string_view year(digits, static_cast<std::size_t>(written.ptr - digits));
    const char month[2] = {static_cast<char>('0' + taken.month / 10), static_cast<char>('0' + taken.month % 10)};
    const std::string_view monthDigits(month, 2);
    addPiece(haystack, year);
    addPiece(haystack, monthDigits);
    addPiece(haystack, year);
    haystack += '-';
    haystack += monthDigits;
    addPiece(haystack, kEnglishMonthNames[static_cast<std::size_t>(taken.month - 1)]);
  }
  if (place) {
    addPiece(haystack, fold(place->town));
    if (!place->region.empty()) addPiece(haystack, fold(place->region));
    if (!place->countryName.empty()) addPiece(haystack, fold(place->countryName));
  }
  addPiece(haystack, item.type == AlbumMediaType::video ? "video" : "photo");
  return haystack;
}

std::string placeKey(const MediaPlaceName& place) {
  std::string key = place.town;
  for (const std::string* part : {&place.region, &place.countryName, &place.countryCode}) {
    key += '\x1F';
    key += *part;
  }
  return key;
}

}  // namespace

std::string haystackFor(const AlbumMediaItem& item, const AlbumTitleFor& albumTitleFor,
                        const std::optional<MediaPlaceName>& place) {
  const std::optional<std::string> title = albumTitleFor ? albumTitleFor(item) : std::nullopt;
  return buildHaystack(item, title, place ? &*place : nullptr,
                       [](const std::string& text) { return foldForSearch(text); });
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
  const std::size_t count = items ? items->size() : 0;
  std::vector<std::string> haystacks;
  std::vector<std::uint32_t> placeNamesAt(count, kNoPlace);
  std::vector<std::vector<std::string>> placeNameLists;
  std::unordered_map<std::string_view, std::uint32_t> positions;
  // Each distinct place once, in the order first met, with its items.
  std::vector<MediaPlaceName> places;
  std::vector<std::int64_t> placeItems;
  haystacks.reserve(count);
  positions.reserve(count);
  FoldCache fold;
  std::unordered_map<std::string, std::uint32_t> placeLists;
  for (std::size_t i = 0; i < count; ++i) {
    const AlbumMediaItem& item = (*items)[i];
    positions.try_emplace(item.id, static_cast<std::uint32_t>(i));
    const std::optional<MediaPlaceName> place = placeFor ? placeFor(item) : std::nullopt;
    const std::optional<std::string> title = albumTitleFor ? albumTitleFor(item) : std::nullopt;
    haystacks.push_back(buildHaystack(item, title, place ? &*place : nullptr, fold));
    if (!place) continue;
    auto [list, added] = placeLists.try_emplace(placeKey(*place), static_cast<std::uint32_t>(placeNameLists.size()));
    if (added) {
      placeNameLists.push_back(foldedNamesOf(*place));
      places.push_back(*place);
      placeItems.push_back(0);
    }
    placeNamesAt[i] = list->second;
    ++placeItems[list->second];
  }
  auto directory = std::make_shared<const MediaPlaceDirectory>(buildPlaceDirectory(places, placeItems));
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
  placeNamesAt_ = std::move(placeNamesAt);
  placeNameLists_ = std::move(placeNameLists);
  positions_ = std::move(positions);
  strayHaystacks_.clear();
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

SharedMediaItems SearchIndex::filter(std::string_view text, const MediaItems& items, localtime::Moment now) {
  const MediaSearchQuery& query = parse(text, now);
  if (query.isEmpty() || !items) return SharedMediaItems(MediaItemOrder());
  if (filtered_ && filtered_->text == text && filtered_->items == items) return filtered_->result;
  const std::vector<std::uint32_t> matching = matchingPositions(query, items);
  // The answer points into the list, which it keeps alive: a keystroke
  // over a large library copies no record.
  std::vector<const AlbumMediaItem*> order;
  order.reserve(matching.size());
  for (std::uint32_t i : matching) order.push_back(&(*items)[i]);
  SharedMediaItems result(MediaItemOrder(std::move(order), {items}));
  filtered_ = Filtered{std::string(text), items, result};
  return result;
}

std::vector<std::uint32_t> SearchIndex::matchingPositions(const MediaSearchQuery& query, const MediaItems& items) {
  std::vector<std::uint32_t> matching;
  if (!items) return matching;
  // The indexed list is matched by position, any other list by id.
  const bool indexed = items == indexed_;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const AlbumMediaItem& item = (*items)[i];
    if (indexed ? matchesAt(i, item, query) : matches(item, query)) matching.push_back(static_cast<std::uint32_t>(i));
  }
  return matching;
}

bool SearchIndex::matches(const AlbumMediaItem& item, const MediaSearchQuery& query) {
  const auto position = positions_.find(item.id);
  return matchesAt(position == positions_.end() ? kNotIndexed : position->second, item, query);
}

bool SearchIndex::matchesAt(std::size_t position, const AlbumMediaItem& item, const MediaSearchQuery& query) {
  if (query.type && item.type != *query.type) return false;
  if (query.favourites && !item.isFavorite) return false;
  if (query.from || query.to) {
    if (!item.takenAt) return false;
    if (query.from && *item.takenAt < *query.from) return false;
    if (query.to && !(*item.takenAt < *query.to)) return false;
  }
  if (!query.places.empty()) {
    if (position == kNotIndexed || placeNamesAt_[position] == kNoPlace) return false;
    const std::vector<std::string>& names = placeNameLists_[placeNamesAt_[position]];
    const bool named = std::any_of(query.places.begin(), query.places.end(), [&](const std::string& place) {
      return std::find(names.begin(), names.end(), place) != names.end();
    });
    if (!named) return false;
  }
  if (!query.words.empty()) {
    const std::string* haystack = nullptr;
    if (position != kNotIndexed) {
      haystack = &haystacks_[position];
    } else {
      auto stray = strayHaystacks_.find(item.id);
      if (stray == strayHaystacks_.end()) stray = strayHaystacks_.emplace(item.id, mediaSearchHaystack(item)).first;
      haystack = &stray->second;
    }
    for (const std::string& word : query.words) {
      if (haystack->find(word) == std::string::npos) return false;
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
