#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/intelligence/media_place_name.hpp"

namespace lumarex {

enum class LibraryPlaceKind { town, region, country };

// One place of the library with the number of located items there.
struct LibraryPlace {
  // As shown: the first spelling met, trimmed; a country without a known
  // name is shown by its code.
  std::string name;
  std::string foldedName;  // foldForSearch(name)
  LibraryPlaceKind kind = LibraryPlaceKind::town;
  std::int64_t count = 0;
  std::string countryCode;  // upper case, trimmed; may be empty

  bool operator==(const LibraryPlace&) const = default;
};

// The towns, regions and countries of the library, most items first; ties
// by folded name (code-unit order), kind (town, region, country), then
// country code.
struct MediaPlaceDirectory {
  std::vector<LibraryPlace> places;
  // Every entry's folded name once.
  std::set<std::string> foldedNames;

  bool operator==(const MediaPlaceDirectory&) const = default;
};

// The directory of the place names of located items, one name per item.
// Towns and regions are one entry per country code and folded name, so a
// town of one name in two countries is two entries; a country is one entry
// per code, named by the first country name met with it (its code until
// one is).
MediaPlaceDirectory buildPlaceDirectory(std::span<const MediaPlaceName> names);
// The same for a list of distinct names, in the order first met, each
// standing for `items[i]` items (1 where `items` is shorter).
MediaPlaceDirectory buildPlaceDirectory(std::span<const MediaPlaceName> names, std::span<const std::int64_t> items);

// At most 8 places for the text typed so far: with an empty text the first
// 8 of the directory; else those whose folded name holds the folded text,
// where it starts a word (at the start or after a character that is no
// letter or number) before those where it only occurs inside one, each
// group in directory order.
std::vector<LibraryPlace> suggestPlaces(const MediaPlaceDirectory& directory, std::string_view query);

}  // namespace lumarex
