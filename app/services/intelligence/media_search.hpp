#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_media_item.hpp"
#include "models/intelligence/media_place_directory.hpp"
#include "models/intelligence/media_place_name.hpp"
#include "models/intelligence/media_search_query.hpp"
#include "models/shared_media_items.hpp"

namespace lumarex {

// The title of an item's album, none when it has none to give.
using AlbumTitleFor = std::function<std::optional<std::string>(const AlbumMediaItem&)>;

// The folded text that free words of a search are looked for in, its pieces
// joined by one blank: the file name; the album title when one is given and
// not empty; for an item with a capture time its year, month ("07"),
// year-month ("2023-07") and English month name in local time; the place's
// town, region and country name (each only when not empty; never the code);
// "video" or "photo".
std::string haystackFor(const AlbumMediaItem& item, const AlbumTitleFor& albumTitleFor,
                        const std::optional<MediaPlaceName>& place);

// `haystackFor` with one album title for any item.
std::string mediaSearchHaystack(const AlbumMediaItem& item, const std::optional<std::string>& albumTitle = std::nullopt,
                                const std::optional<MediaPlaceName>& place = std::nullopt);

// A loaded media list; lists are told apart by identity, not by content.
using MediaItems = std::shared_ptr<const std::vector<AlbumMediaItem>>;

// The stored place of an item, none when it has none.
using PlaceFor = std::function<std::optional<MediaPlaceName>(const AlbumMediaItem&)>;

// The names a place is matched by: the folded words of its town, region,
// country name and country code, each joined by one blank; empty ones and
// repeats left out.
std::vector<std::string> foldedNamesOf(const MediaPlaceName& place);

// Whether every item that `narrower` matches is matched by `wider` too,
// judged from the two queries alone: then a search for `narrower` needs
// to look only at what `wider` found. So it is when `narrower` keeps
// `wider`'s type and favourites condition, a range inside `wider`'s, some
// of `wider`'s places (when it names any), and for each of `wider`'s words a
// word that holds it ("paris" for "par").
bool narrows(const MediaSearchQuery& narrower, const MediaSearchQuery& wider);

// What the search screen knows of one loaded list: a haystack and the place
// names of every item, the library's place directory, and the last parse,
// filter and suggestions, so that a rebuild of the screen that changes
// neither the text nor the list costs nothing. Used on one thread.
class SearchIndex {
 public:
  SearchIndex();
  // What a large index held is freed on a worker, off the caller's thread.
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // What an index holds of one list, made by `build` and taken by `apply`.
  struct Built {
    MediaItems items;
    // The haystacks of each slice of the list end to end, so that a search
    // reads them in one sweep of memory; only ever moved or swapped whole,
    // which keeps every text where it is.
    std::vector<std::string> haystackTexts;
    // By position in the list: the haystack (in `haystackTexts`), and the
    // list of place names (kNoPlace without a place); the lists of names
    // are shared by the items of one place.
    std::vector<std::string_view> haystacks;
    // Each item's type by position, read without touching its record.
    std::vector<AlbumMediaType> types;
    std::vector<std::uint32_t> placeNamesAt;
    std::vector<std::vector<std::string>> placeNameLists;
    // Item id (of `items`, which outlives the map) to position.
    std::unordered_map<std::string_view, std::uint32_t> positions;
    std::unordered_map<std::string, std::string> placeLabels;
    std::shared_ptr<const MediaPlaceDirectory> directory;
    PreparedPlaces prepared;
  };

  // Indexes a list: nothing when it is the indexed list itself, else what
  // `build` makes of it is applied. Answers whether it indexed.
  bool index(const MediaItems& items, const AlbumTitleFor& albumTitleFor, const PlaceFor& placeFor);

  // The haystacks, place names and place labels, the directory and the
  // prepared places of a list, touching no index: safe on a worker thread
  // when the two functions are. A large list is cut into slices that the
  // CPU pool's free threads share with the calling thread.
  static Built build(MediaItems items, const AlbumTitleFor& albumTitleFor, const PlaceFor& placeFor);

  // Makes a built list the indexed one, all parts at once, and drops the
  // parse and filter memos; nothing when it was built for the indexed list.
  // The parts it replaces are freed on a worker. Answers whether it applied.
  bool apply(Built built);

  // Reads the month names and day pattern of a locale ("de", "en_US") when
  // it is not the one they were read for, and then drops the parse and
  // filter memos.
  void useLocale(const std::string& localeKey);

  // The query of a text; the same text as last time gives the last query,
  // whatever `now` is.
  const MediaSearchQuery& parse(std::string_view text, localtime::Moment now);
  // The query of a text, parsed now (for trial texts).
  MediaSearchQuery parseFresh(std::string_view text, localtime::Moment now) const;

  // The items of the list that the text's query matches, in list order,
  // over the list's own records (no record is copied); none for an empty
  // query. The same text and list as last time give the last answer, and
  // so does another text of the same query; a query that `narrows` the
  // last one over the same list looks only at the last one's matches.
  SharedMediaItems filter(std::string_view text, const MediaItems& items, localtime::Moment now);

  // The positions in the list of the items the query matches, ascending;
  // what `filter` orders its items by, without a memo.
  std::vector<std::uint32_t> matchingPositions(const MediaSearchQuery& query, const MediaItems& items);

  // Whether an item meets every condition of the query: its type, its
  // favourite mark, a capture time within [from, to), one of its place names
  // among the query's places, and every word inside its haystack. An item
  // the index does not hold gets a haystack without album or place, kept
  // from then on.
  bool matches(const AlbumMediaItem& item, const MediaSearchQuery& query);

  // `suggestPlaces` for the word being typed, kept while the word and the
  // directory stay.
  const std::vector<LibraryPlace>& suggestionsFor(std::string_view word);

  const MediaItems& indexedItems() const { return indexed_; }
  const MediaPlaceDirectory& directory() const { return *directory_; }
  const PreparedPlaces& preparedPlaces() const { return prepared_; }
  // A place's folded words joined by one blank to the name the directory
  // shows for it.
  const std::unordered_map<std::string, std::string>& placeLabels() const { return placeLabels_; }
  const DateSymbols& dateSymbols() const { return dateSymbols_; }

  static constexpr std::uint32_t kNoPlace = static_cast<std::uint32_t>(-1);

 private:
  static constexpr std::size_t kNotIndexed = static_cast<std::size_t>(-1);

  void dropQueryMemos();
  // Swaps the built parts with the index's own.
  void swapParts(Built& built);
  // `matchingPositions` over some positions of the list only.
  std::vector<std::uint32_t> matchingAmong(const MediaSearchQuery& query, const MediaItems& items,
                                           const std::vector<std::uint32_t>& among);
  // `matches` for the item at a position of the indexed list (kNotIndexed
  // for an item the index does not hold).
  bool matchesAt(std::size_t position, const AlbumMediaItem& item, const MediaSearchQuery& query);

  // The indexed list, and by position in it each item's haystack and the
  // list of its place names (kNoPlace without a place); the lists of names
  // are shared by the items of one place.
  MediaItems indexed_;
  std::vector<std::string> haystackTexts_;
  std::vector<std::string_view> haystacks_;
  std::vector<AlbumMediaType> types_;
  std::vector<std::uint32_t> placeNamesAt_;
  std::vector<std::vector<std::string>> placeNameLists_;
  // Item id to position; the ids are those of the indexed list, which lives
  // as long as this map.
  std::unordered_map<std::string_view, std::uint32_t> positions_;
  // Haystacks made for items the index does not hold, by id.
  std::unordered_map<std::string, std::string> strayHaystacks_;
  std::unordered_map<std::string, std::string> placeLabels_;
  std::shared_ptr<const MediaPlaceDirectory> directory_;
  PreparedPlaces prepared_;

  // A locale key no locale has, so that the first one is read.
  std::string localeKey_{'\0'};
  DateSymbols dateSymbols_;

  std::string parsedText_{'\0'};
  MediaSearchQuery parsed_;

  struct Filtered {
    std::string text;
    MediaItems items;
    MediaSearchQuery query;
    // The matches' positions in `items`, ascending.
    std::vector<std::uint32_t> positions;
    SharedMediaItems result;
  };
  std::optional<Filtered> filtered_;

  struct Suggested {
    std::string word;
    std::shared_ptr<const MediaPlaceDirectory> directory;
    std::vector<LibraryPlace> places;
  };
  Suggested suggested_;
};

}  // namespace lumarex
