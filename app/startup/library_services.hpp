#pragma once

namespace lumarex {

class AlbumRepository;
class AlbumsProvider;
class TagRepository;

// The library area of the app's objects as the screens reach them: the album
// store, the albums state every screen watches, and the tag store.
struct LibraryServices {
  AlbumRepository& albums;
  AlbumsProvider& albumsState;
  TagRepository& tags;
};

}  // namespace lumarex
