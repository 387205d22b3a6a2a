#pragma once

namespace lumarex {

class AlbumListingLibrary;
class AlbumRepository;
class CameraImportPromptSource;
class AlbumsProvider;
class TagRepository;

// The library area of the app's objects as the screens reach them: the album
// store, the albums state every screen watches, and the tag store.
struct LibraryServices {
  AlbumRepository& albums;
  AlbumsProvider& albumsState;
  TagRepository& tags;
  // One album's listing as the album view reads it, over the albums state.
  AlbumListingLibrary& albumListing;
  // The camera-roll import as its prompts see it; a stand-in that offers
  // nothing in a library built without it.
  CameraImportPromptSource& cameraImport;
};

}  // namespace lumarex
