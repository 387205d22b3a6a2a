#pragma once

#include <functional>
#include <optional>
#include <string>

#include "models/album_media_item.hpp"
#include "models/intelligence/media_place_name.hpp"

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

}  // namespace lumarex
