#include "services/intelligence/media_search.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/worker_lanes.hpp"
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

// Calls `work(slice, begin, end)` for slices of [0, count), on the CPU
// pool's free threads and the calling thread, which takes its share and
// waits only for slices another thread has begun, so a busy pool never
// leaves it waiting on jobs queued behind it. A helper that starts after
// the last slice touches nothing but the shared counters.
template <typename Work>
void forEachSlice(std::size_t count, std::size_t sliceSize, const Work& work) {
  const std::size_t slices = (count + sliceSize - 1) / sliceSize;
  if (slices <= 1) {
    if (count > 0) work(std::size_t{0}, std::size_t{0}, count);
    return;
  }
  struct Shared {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
  };
  auto shared = std::make_shared<Shared>();
  const auto run = [slices, sliceSize, count, &work](Shared& state) {
    for (std::size_t slice; (slice = state.next.fetch_add(1)) < slices;) {
      const std::size_t begin = slice * sliceSize;
      work(slice, begin, std::min(begin + sliceSize, count));
      std::lock_guard lock(state.mutex);
      ++state.done;
      state.finished.notify_all();
    }
  };
  WorkerPool& pool = WorkerLanes::process().pool(Lane::cpu);
  const std::size_t helpers = std::min(slices, pool.size()) - 1;
  // A helper holds the state, never the work: it calls the work only for a
  // slice it took, and every slice is taken before the wait below ends.
  const std::function<void(Shared&)> take = run;
  for (std::size_t i = 0; i < helpers; ++i) {
    pool.post([shared, take] { take(*shared); });
  }
  run(*shared);
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->done == slices; });
}

// Frees what a large index held on a worker: a hundred thousand haystacks,
// ids and records take a while to give back.
void dropOnWorker(SearchIndex::Built parts) {
  auto doomed = std::make_shared<SearchIndex::Built>(std::move(parts));
  WorkerLanes::process().pool(Lane::cpu).post([doomed = std::move(doomed)]() mutable { doomed.reset(); },
                                              Priority::prefetch);
}

// The distinct places of one slice of a list, in the order first met, with
// how many of its items each has.
struct SlicePlaces {
  std::unordered_map<std::string, std::uint32_t> byKey;
  std::vector<MediaPlaceName> places;
  std::vector<std::int64_t> items;
};

}  // namespace

bool narrows(const MediaSearchQuery& narrower, const MediaSearchQuery& wider) {
  if (wider.type && narrower.type != wider.type) return false;
  if (wider.favourites && !narrower.favourites) return false;
  if (wider.from && !(narrower.from && *wider.from <= *narrower.from)) return false;
  if (wider.to && !(narrower.to && *narrower.to <= *wider.to)) return false;
  if (!wider.places.empty()) {
    if (narrower.places.empty()) return false;
    for (const std::string& place : narrower.places) {
      if (std::find(wider.places.begin(), wider.places.end(), place) == wider.places.end()) return false;
    }
  }
  for (const std::string& word : wider.words) {
    const bool held = std::any_of(narrower.words.begin(), narrower.words.end(),
                                  [&](const std::string& mine) { return mine.find(word) != std::string::npos; });
    if (!held) return false;
  }
  return true;
}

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

SearchIndex::~SearchIndex() {
  if (!indexed_) return;
  Built parts;
  swapParts(parts);
  filtered_.reset();
  dropOnWorker(std::move(parts));
}

void SearchIndex::swapParts(Built& built) {
  std::swap(indexed_, built.items);
  std::swap(haystackTexts_, built.haystackTexts);
  std::swap(haystacks_, built.haystacks);
  std::swap(types_, built.types);
  std::swap(placeNamesAt_, built.placeNamesAt);
  std::swap(placeNameLists_, built.placeNameLists);
  std::swap(positions_, built.positions);
  std::swap(placeLabels_, built.placeLabels);
  std::swap(prepared_, built.prepared);
  std::swap(directory_, built.directory);
}

bool SearchIndex::index(const MediaItems& items, const AlbumTitleFor& albumTitleFor, const PlaceFor& placeFor) {
  if (items == indexed_) return false;
  return apply(build(items, albumTitleFor, placeFor));
}

SearchIndex::Built SearchIndex::build(MediaItems items, const AlbumTitleFor& albumTitleFor, const PlaceFor& placeFor) {
  constexpr std::size_t kSlice = 4096;
  Built built;
  const std::size_t count = items ? items->size() : 0;
  built.haystacks.resize(count);
  built.types.resize(count);
  built.placeNamesAt.assign(count, kNoPlace);
  built.haystackTexts.resize((count + kSlice - 1) / kSlice);
  std::vector<SlicePlaces> sliced((count + kSlice - 1) / kSlice);
  // Each slice writes its own items' haystacks and its own places; the
  // places' numbers are the slice's until they are merged below.
  forEachSlice(count, kSlice, [&](std::size_t slice, std::size_t begin, std::size_t end) {
    FoldCache fold;
    SlicePlaces& mine = sliced[slice];
    std::string& text = built.haystackTexts[slice];
    text.reserve((end - begin) * 96);
    // Where each haystack ends in the text; it is read once the text has
    // stopped growing.
    std::vector<std::size_t> ends;
    ends.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      const AlbumMediaItem& item = (*items)[i];
      built.types[i] = item.type;
      const std::optional<MediaPlaceName> place = placeFor ? placeFor(item) : std::nullopt;
      const std::optional<std::string> title = albumTitleFor ? albumTitleFor(item) : std::nullopt;
      text += buildHaystack(item, title, place ? &*place : nullptr, fold);
      ends.push_back(text.size());
      if (!place) continue;
      auto [known, added] = mine.byKey.try_emplace(placeKey(*place), static_cast<std::uint32_t>(mine.places.size()));
      if (added) {
        mine.places.push_back(*place);
        mine.items.push_back(0);
      }
      built.placeNamesAt[i] = known->second;
      ++mine.items[known->second];
    }
    std::size_t start = 0;
    for (std::size_t i = begin; i < end; ++i) {
      built.haystacks[i] = std::string_view(text).substr(start, ends[i - begin] - start);
      start = ends[i - begin];
    }
  });
  // Each distinct place once, in the order the whole list first meets it.
  std::vector<MediaPlaceName> places;
  std::vector<std::int64_t> placeItems;
  std::unordered_map<std::string, std::uint32_t> placeLists;
  std::vector<std::vector<std::uint32_t>> merged(sliced.size());
  for (std::size_t slice = 0; slice < sliced.size(); ++slice) {
    SlicePlaces& mine = sliced[slice];
    std::vector<std::uint32_t>& numbers = merged[slice];
    numbers.reserve(mine.places.size());
    for (std::size_t local = 0; local < mine.places.size(); ++local) {
      auto [known, added] =
          placeLists.try_emplace(placeKey(mine.places[local]), static_cast<std::uint32_t>(places.size()));
      if (added) {
        built.placeNameLists.push_back(foldedNamesOf(mine.places[local]));
        places.push_back(std::move(mine.places[local]));
        placeItems.push_back(0);
      }
      numbers.push_back(known->second);
      placeItems[known->second] += mine.items[local];
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t& at = built.placeNamesAt[i];
    if (at != kNoPlace) at = merged[i / kSlice][at];
  }
  built.positions.reserve(count);
  for (std::size_t i = 0; i < count; ++i) built.positions.try_emplace((*items)[i].id, static_cast<std::uint32_t>(i));
  auto directory = std::make_shared<const MediaPlaceDirectory>(buildPlaceDirectory(places, placeItems));
  for (const LibraryPlace& place : directory->places) {
    const std::vector<std::string> words = foldToWords(place.name);
    std::string joined;
    for (const std::string& word : words) joined.append(joined.empty() ? "" : " ").append(word);
    built.placeLabels.try_emplace(std::move(joined), place.name);
  }
  built.prepared = PreparedPlaces(directory->foldedNames);
  built.directory = std::move(directory);
  built.items = std::move(items);
  return built;
}

bool SearchIndex::apply(Built built) {
  if (built.items == indexed_) return false;
  // Applied together, so that a filter never sees the haystacks of one list
  // with the places of another.
  swapParts(built);
  strayHaystacks_.clear();
  dropQueryMemos();
  if (built.items) dropOnWorker(std::move(built));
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
  const bool sameList = filtered_ && filtered_->items == items;
  if (sameList && filtered_->text == text) return filtered_->result;
  // Another text of the same query ("photos" and "photos ") keeps the
  // answer, and with it the grid's tiles.
  if (sameList && filtered_->query == query) {
    filtered_->text = std::string(text);
    return filtered_->result;
  }
  // A text that only narrows the last one (a word grown by a key) needs a
  // look at the last matches only.
  std::vector<std::uint32_t> matching = sameList && narrows(query, filtered_->query)
                                            ? matchingAmong(query, items, filtered_->positions)
                                            : matchingPositions(query, items);
  // The answer points into the list, which it keeps alive: a keystroke
  // over a large library copies no record.
  std::vector<const AlbumMediaItem*> order;
  order.reserve(matching.size());
  for (std::uint32_t i : matching) order.push_back(&(*items)[i]);
  MediaItemOrder answer(std::move(order), {items});
  // Over the indexed list the answer's photos and videos are counted from
  // the types by position, so that its summary reads no record.
  if (items == indexed_) {
    MediaItemOrder::KindCounts counts;
    for (std::uint32_t i : matching) {
      if (types_[i] == AlbumMediaType::image) ++counts.photos;
      if (types_[i] == AlbumMediaType::video) ++counts.videos;
    }
    answer.setKindCounts(counts);
  }
  SharedMediaItems result(std::move(answer));
  filtered_ = Filtered{std::string(text), items, query, std::move(matching), result};
  return result;
}

std::vector<std::uint32_t> SearchIndex::matchingAmong(const MediaSearchQuery& query, const MediaItems& items,
                                                      const std::vector<std::uint32_t>& among) {
  std::vector<std::uint32_t> matching;
  const bool indexed = items == indexed_;
  for (std::uint32_t i : among) {
    const AlbumMediaItem& item = (*items)[i];
    if (indexed ? matchesAt(i, item, query) : matches(item, query)) matching.push_back(i);
  }
  return matching;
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
  if (query.type) {
    // The indexed record's type by position; a record of another list by
    // its own, which may have changed since.
    const bool indexedRecord = position != kNotIndexed && &(*indexed_)[position] == &item;
    if ((indexedRecord ? types_[position] : item.type) != *query.type) return false;
  }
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
    std::string_view haystack;
    if (position != kNotIndexed) {
      haystack = haystacks_[position];
    } else {
      auto stray = strayHaystacks_.find(item.id);
      if (stray == strayHaystacks_.end()) stray = strayHaystacks_.emplace(item.id, mediaSearchHaystack(item)).first;
      haystack = stray->second;
    }
    for (const std::string& word : query.words) {
      if (haystack.find(word) == std::string_view::npos) return false;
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
