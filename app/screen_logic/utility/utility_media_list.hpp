#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "models/shared_media_items.hpp"

// The list rules of the utility media view (favourites, all photos, all
// videos, one tag, one occasion): what it shows of what it loaded, its
// summary line, and how the changes of an action or the viewer fold back
// into the loaded list. Items are told apart by id.
namespace lumarex::utility {

using MediaItems = std::vector<AlbumMediaItem>;
// Narrows a loaded list to what is shown; may reorder it.
using ResultFilter = std::function<MediaItems(const MediaItems&)>;
// A result filter that answers over the records of lists it keeps alive
// itself, copying none; the same answer (by identity) for the same text
// and list lets the grid keep its tiles.
using SharedResultFilter = std::function<SharedMediaItems(const MediaItems&)>;

// The filter's answer when there is a filter, else the list itself.
MediaItems applyResultFilter(const MediaItems& loaded, const ResultFilter& filter);

// "3 items (2 photos, 1 video)" over the shown list; none while nothing is
// loaded or the list is empty.
std::optional<std::string> mediaSummary(const AppLocalizations& texts, const MediaItems* shown);
std::optional<std::string> mediaSummary(const AppLocalizations& texts, const MediaItemOrder* shown);

// The first entry with the item's id becomes the item; a list without one
// stays as it is.
MediaItems replaceListedItem(MediaItems loaded, const AlbumMediaItem& item);
// Every entry with the item's id goes.
MediaItems removeListedItem(MediaItems loaded, const std::string& itemId);

// The loaded list after the viewer closed over `shown` and handed back
// `returned`: returned items take the place of their old entries, entries
// that were shown and did not come back go, entries the filter hid stay
// as they were. Nothing the loaded list lacks is added.
MediaItems mergeViewerResult(const MediaItems& loaded, const MediaItems& shown, const MediaItems& returned);

// The items of `all` whose id is in `ids`, in the order of `ids` (an
// occasion's own order); ids without an item are passed over.
MediaItems itemsInOrder(const MediaItems& all, const std::vector<std::string>& ids);

}  // namespace lumarex::utility
