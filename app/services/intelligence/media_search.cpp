#include "services/intelligence/media_search.hpp"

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

}  // namespace lumarex
