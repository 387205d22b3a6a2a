#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "core/utf16.hpp"
#include "models/display_enumerations.hpp"

// The one ordering of media: the album view sorts its listing with it, the
// automatic cover and the folder summary pick their first entry with it, so
// the cover is the item the album view shows first under the same choice.
namespace lumarex {

// What the order reads of an entry (a media item, a cover candidate).
template <typename T>
concept AlbumOrderable = requires(const T& e) {
  { e.effectiveTakenAt() } -> std::convertible_to<localtime::Moment>;
  { e.modifiedAt } -> std::convertible_to<localtime::Moment>;
  { e.sizeBytes } -> std::convertible_to<std::int64_t>;
  { e.fileName } -> std::convertible_to<std::string_view>;
  { e.path } -> std::convertible_to<std::string_view>;
};

// Texts lower-cased without regard to locale, then compared by UTF-16 code
// units; negative, zero or positive.
int compareFoldedNames(std::string_view a, std::string_view b);

// Paths by UTF-16 code units, case kept; texts that are not valid UTF-8 and
// decode alike are told apart by their bytes, so only equal paths give zero.
int comparePathCodes(std::string_view a, std::string_view b);

namespace detail {

template <typename V>
int threeWay(const V& a, const V& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace detail

// Negative when `a` comes first, positive when `b` does, zero only when every
// key, the path included, is equal. The primary key follows the direction;
// the tie-breaks (file name folded, then path by code units) always run
// ascending, so reversing a listing does not reverse its ties.
template <AlbumOrderable T>
int compareAlbumMediaOrder(const T& a, const T& b, SortDirection direction, AlbumMediaSortField field) {
  const int sign = direction == SortDirection::descending ? -1 : 1;
  int primary = 0;
  switch (field) {
    case AlbumMediaSortField::dateTakenThenModified:
    case AlbumMediaSortField::dateTaken:
      primary = detail::threeWay<localtime::Moment>(a.effectiveTakenAt(), b.effectiveTakenAt());
      break;
    case AlbumMediaSortField::modifiedDate:
      primary = detail::threeWay<localtime::Moment>(a.modifiedAt, b.modifiedAt);
      break;
    case AlbumMediaSortField::size:
      primary = detail::threeWay<std::int64_t>(a.sizeBytes, b.sizeBytes);
      break;
    case AlbumMediaSortField::name:
      primary = compareFoldedNames(a.fileName, b.fileName);
      break;
  }
  if (primary != 0) return sign * primary;
  if (field == AlbumMediaSortField::dateTakenThenModified) {
    if (int modified = detail::threeWay<localtime::Moment>(a.modifiedAt, b.modifiedAt)) return sign * modified;
  }
  if (int name = compareFoldedNames(a.fileName, b.fileName)) return name;
  return comparePathCodes(a.path, b.path);
}

// The entry that comes first, or none for an empty list; among entries that
// compare as equal the earliest in the list.
template <AlbumOrderable T>
std::optional<T> firstInAlbumOrder(const std::vector<T>& entries, SortDirection direction, AlbumMediaSortField field) {
  const T* first = nullptr;
  for (const T& entry : entries) {
    if (!first || compareAlbumMediaOrder(entry, *first, direction, field) < 0) first = &entry;
  }
  if (!first) return std::nullopt;
  return *first;
}

// The folded form of a name that compareFoldedNames compares: lower case,
// as UTF-16 code units.
std::u16string foldedNameKey(std::string_view name);

namespace detail {

// The places of `count` entries (`at(i)` the one at i) in the order of
// compareAlbumMediaOrder, entries that compare as equal in their given
// order. Every key is computed once per entry, not once per comparison.
template <AlbumOrderable T, typename At>
std::vector<std::size_t> albumMediaPermutation(std::size_t count, const At& at, SortDirection direction,
                                               AlbumMediaSortField field) {
  struct Key {
    localtime::Moment primaryTime{};
    std::int64_t size = 0;
    localtime::Moment modified{};
    std::u16string folded;
    std::size_t index = 0;
  };
  std::vector<Key> keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    const T& e = at(i);
    Key& key = keys[i];
    key.index = i;
    key.modified = e.modifiedAt;
    key.size = e.sizeBytes;
    key.primaryTime = field == AlbumMediaSortField::modifiedDate ? localtime::Moment(e.modifiedAt)
                                                                 : localtime::Moment(e.effectiveTakenAt());
    key.folded = foldedNameKey(e.fileName);
  }
  const int sign = direction == SortDirection::descending ? -1 : 1;
  auto compareKeys = [&](const Key& a, const Key& b) {
    int primary = 0;
    switch (field) {
      case AlbumMediaSortField::dateTakenThenModified:
      case AlbumMediaSortField::dateTaken:
      case AlbumMediaSortField::modifiedDate:
        primary = threeWay(a.primaryTime, b.primaryTime);
        break;
      case AlbumMediaSortField::size:
        primary = threeWay(a.size, b.size);
        break;
      case AlbumMediaSortField::name:
        primary = a.folded.compare(b.folded);
        primary = primary < 0 ? -1 : (primary > 0 ? 1 : 0);
        break;
    }
    if (primary != 0) return sign * primary;
    if (field == AlbumMediaSortField::dateTakenThenModified) {
      if (int modified = threeWay(a.modified, b.modified)) return sign * modified;
    }
    if (int name = a.folded.compare(b.folded)) return name < 0 ? -1 : 1;
    return comparePathCodes(at(a.index).path, at(b.index).path);
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return compareKeys(a, b) < 0; });
  std::vector<std::size_t> places;
  places.reserve(count);
  for (const Key& key : keys) places.push_back(key.index);
  return places;
}

}  // namespace detail

// The entries in the order of compareAlbumMediaOrder, entries that compare
// as equal in their given order. Every key is computed once per entry, not
// once per comparison, so a large album sorts in a few milliseconds.
template <AlbumOrderable T>
std::vector<T> sortedAlbumMedia(std::vector<T> entries, SortDirection direction, AlbumMediaSortField field) {
  const auto places = detail::albumMediaPermutation<T>(
      entries.size(), [&](std::size_t i) -> const T& { return entries[i]; }, direction, field);
  std::vector<T> sorted;
  sorted.reserve(entries.size());
  for (std::size_t place : places) sorted.push_back(std::move(entries[place]));
  return sorted;
}

// `sorted` (in the order of sortedAlbumMedia) with `more` sorted in: the
// order sortedAlbumMedia gives the two lists one after the other, in a pass
// over `sorted` and a sort of `more` alone.
template <AlbumOrderable T>
std::vector<T> sortedAlbumMediaWith(const std::vector<T>& sorted, std::vector<T> more, SortDirection direction,
                                    AlbumMediaSortField field) {
  more = sortedAlbumMedia(std::move(more), direction, field);
  std::vector<T> merged;
  merged.reserve(sorted.size() + more.size());
  // Of two equal entries the one from `sorted` stays first, as it came first.
  std::merge(sorted.begin(), sorted.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()),
             std::back_inserter(merged),
             [&](const T& a, const T& b) { return compareAlbumMediaOrder(a, b, direction, field) < 0; });
  return merged;
}

// The entries that `entries` points to, in the order of sortedAlbumMedia:
// the pointers sorted, no entry copied.
template <AlbumOrderable T>
std::vector<const T*> sortedAlbumMediaOrder(const std::vector<const T*>& entries, SortDirection direction,
                                            AlbumMediaSortField field) {
  const auto places = detail::albumMediaPermutation<T>(
      entries.size(), [&](std::size_t i) -> const T& { return *entries[i]; }, direction, field);
  std::vector<const T*> sorted;
  sorted.reserve(entries.size());
  for (std::size_t place : places) sorted.push_back(entries[place]);
  return sorted;
}

// As sortedAlbumMediaWith, over pointers to the entries.
template <AlbumOrderable T>
std::vector<const T*> sortedAlbumMediaOrderWith(const std::vector<const T*>& sorted, const std::vector<const T*>& more,
                                                SortDirection direction, AlbumMediaSortField field) {
  const std::vector<const T*> added = sortedAlbumMediaOrder(more, direction, field);
  std::vector<const T*> merged;
  merged.reserve(sorted.size() + added.size());
  // Of two equal entries the one from `sorted` stays first, as it came first.
  std::merge(sorted.begin(), sorted.end(), added.begin(), added.end(), std::back_inserter(merged),
             [&](const T* a, const T* b) { return compareAlbumMediaOrder(*a, *b, direction, field) < 0; });
  return merged;
}

}  // namespace lumarex
