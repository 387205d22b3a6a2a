#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/album_media_item.hpp"

namespace lumarex {
class AlbumListingModel;
}

namespace lumarex::ui {

// What a viewer or photo book result means for the listing it was handed:
// the passed items it no longer holds (in passed order) and the records it
// changed (in the result's order). Items the result holds that were never
// passed are ignored.
struct AlbumRouteChanges {
  std::vector<AlbumMediaItem> removed;
  std::vector<AlbumMediaItem> changed;
};

AlbumRouteChanges albumRouteChanges(const std::vector<AlbumMediaItem>& passed,
                                    const std::vector<AlbumMediaItem>& result);

// Folds a viewer's or photo book's result into the listing it was opened
// on: removed items leave it (and the selection), changed records replace
// theirs, and a new file written by an edit starts a load that finds it.
// Nothing once the listing's view has closed.
void applyRouteResult(AlbumListingModel& model, const std::vector<AlbumMediaItem>& passed,
                      const std::vector<AlbumMediaItem>& resultItems, bool wroteNewFile);

// Where the viewer opens in `sorted`: the first item without an id, else
// the item with that id; none when that id is not listed.
std::optional<std::size_t> viewerStartIndex(const std::vector<AlbumMediaItem>& sorted,
                                            const std::optional<std::string>& initialItemId);

}  // namespace lumarex::ui
