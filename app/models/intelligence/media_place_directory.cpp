/*
 * Tallies the towns, regions and countries of a library's place names into a sorted directory, and
 * picks suggestions from it for typed text. Each name goes through Tallies, which finds its entry
 * by a composed key and keeps entries in the order first met until they are sorted at the end.
 * Suggesting relies on that sort: it scans the places once, keeps their order and stops as soon as
 * it has enough.
 */
#include "models/intelligence/media_place_directory.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"
#include "models/intelligence/text_fold.hpp"

namespace lumarex {
namespace {

constexpr std::size_t kMostSuggestions = 8;

struct Tally {
  LibraryPlace place;
  // A country still named by its code.
  bool provisional = false;
};

std::string trimmed(std::string_view text) {
  return std::string(trimWhiteSpace(text, WhiteSpace::unicode));
}

// Brings codes such as " de " and "DE" to one form, so they share entries. Only a code with bytes
// outside ASCII needs the full Unicode conversion.
std::string upperCode(std::string_view code) {
  std::string text = trimmed(code);
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return utf16::toUpper(text);
  }
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The index holds positions, not pointers, because the vector may move its entries as it grows.
// For the same reason the reference that count() returns holds only until the next call.
class Tallies {
 public:
  // The entry of the key (kind, code, identity), made with the name when
  // new; its count grows by `items`.
  Tally& count(LibraryPlaceKind kind, const std::string& code, const std::string& identity, const std::string& name,
               const std::string& folded, std::int64_t items) {
    // The kind is one digit and the separator ends the code, so code "A" with identity "BC" cannot
    // meet code "AB" with identity "C".
    key_.assign(1, static_cast<char>('0' + static_cast<int>(kind)));
    key_.append(code).append(1, '\x1F').append(identity);
    auto [found, added] = index_.try_emplace(key_, tallies_.size());
    if (added) tallies_.push_back(Tally{LibraryPlace{name, folded, kind, 0, code}});
    Tally& tally = tallies_[found->second];
    tally.place.count += items;
    return tally;
  }

  // A town or a region: nothing when the name is blank or folds to nothing.
  void countNamed(LibraryPlaceKind kind, const std::string& code, std::string_view text, std::int64_t items) {
    std::string name = trimmed(text);
    if (name.empty()) return;
    const std::string& folded = fold(name);
    if (folded.empty()) return;
    count(kind, code, folded, name, folded, items);
  }

  const std::string& fold(const std::string& text) { return fold_(text); }

  // Ends the use of the object: the index still holds positions in the vector that was moved out.
  std::vector<Tally> take() { return std::move(tallies_); }

 private:
  std::string key_;
  std::unordered_map<std::string, std::size_t> index_;
  FoldCache fold_;
  std::vector<Tally> tallies_;
};

// Two entries differ in kind, code or folded name, so this order leaves no ties and the unstable
// sort gives one definite result.
bool before(const LibraryPlace& a, const LibraryPlace& b) {
  if (a.count != b.count) return a.count > b.count;
  if (const int byName = utf16::compare(a.foldedName, b.foldedName); byName != 0) return byName < 0;
  if (a.kind != b.kind) return a.kind < b.kind;
  return utf16::less(a.countryCode, b.countryCode);
}

// Whether the character that ends at `end` (valid UTF-8) is no letter or
// number; a character above U+FFFF is judged whole.
bool wordBoundaryBefore(std::string_view text, std::size_t end) {
  if (end == 0) return true;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so that the whole
  // character is decoded.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return !isLetterOrNumber(nextCodePoint(text, start));
}

bool startsAWord(std::string_view name, std::string_view query) {
  // Tries each occurrence, as a later one may start a word: "ham" in "oldham ham" fails at 3,
  // after "d", and succeeds at 7, after the space.
  for (std::size_t at = name.find(query); at != std::string_view::npos; at = name.find(query, at + 1)) {
    if (wordBoundaryBefore(name, at)) return true;
  }
  return false;
}

}  // namespace

MediaPlaceDirectory buildPlaceDirectory(std::span<const MediaPlaceName> names) {
  return buildPlaceDirectory(names, {});
}

MediaPlaceDirectory buildPlaceDirectory(std::span<const MediaPlaceName> names, std::span<const std::int64_t> items) {
  Tallies tallies;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const MediaPlaceName& place = names[i];
    const std::int64_t weight = i < items.size() ? items[i] : 1;
    const std::string code = upperCode(place.countryCode);
    tallies.countNamed(LibraryPlaceKind::town, code, place.town, weight);
    tallies.countNamed(LibraryPlaceKind::region, code, place.region, weight);
    const std::string countryName = trimmed(place.countryName);
    // Without a name and a code there is nothing to list as a country; the town and region are
    // already counted.
    if (countryName.empty() && code.empty()) continue;
    const std::string& text = countryName.empty() ? code : countryName;
    const std::string folded = tallies.fold(text);
    // A known code alone identifies the country, so "Germany" and "Deutschland" under DE share one
    // entry. Without a code the folded name has to do.
    Tally& country = tallies.count(LibraryPlaceKind::country, code, code.empty() ? folded : code, text, folded, weight);
    if (countryName.empty()) {
      // Only a country met first here is named by its code for now.
      if (country.place.count == weight) country.provisional = true;
    } else if (country.provisional) {
      country.place.name = countryName;
      country.place.foldedName = folded;
      country.provisional = false;
    }
  }
  MediaPlaceDirectory directory;
  for (Tally& tally : tallies.take()) directory.places.push_back(std::move(tally.place));
  std::sort(directory.places.begin(), directory.places.end(), before);
  for (const LibraryPlace& place : directory.places) directory.foldedNames.insert(place.foldedName);
  return directory;
}

std::vector<LibraryPlace> suggestPlaces(const MediaPlaceDirectory& directory, std::string_view query) {
  const std::vector<LibraryPlace>& places = directory.places;
  if (places.empty()) return {};
  const std::string folded = foldForSearch(trimmed(query));
  if (folded.empty()) {
    return {places.begin(), places.begin() + static_cast<std::ptrdiff_t>(std::min(kMostSuggestions, places.size()))};
  }
  std::vector<LibraryPlace> wordStarts;
  // Points into the directory, which stays unchanged during the call; only the matches that are
  // needed get copied.
  std::vector<const LibraryPlace*> inner;
  for (const LibraryPlace& place : places) {
    if (place.foldedName.find(folded) == std::string::npos) continue;
    if (startsAWord(place.foldedName, folded)) {
      wordStarts.push_back(place);
      // Word starts rank before inner matches, so eight of them already make the final answer.
      if (wordStarts.size() == kMostSuggestions) return wordStarts;
    } else if (inner.size() < kMostSuggestions) {
      inner.push_back(&place);
    }
  }
  for (std::size_t i = 0; i < inner.size() && wordStarts.size() < kMostSuggestions; ++i) {
    wordStarts.push_back(*inner[i]);
  }
  return wordStarts;
}

}  // namespace lumarex
