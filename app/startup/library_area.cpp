#include "startup/library_area.hpp"

#include "services/library/platform_album_storage_backend.hpp"
#include "startup/composition_root.hpp"

namespace lumarex {

void buildAlbumRepository(CompositionRoot& root) {
  SettingsProvider& settings = *root.desktop.settings;
  root.library.albums =
      std::make_unique<AlbumRepository>(root.boxes, createPlatformAlbumStorageBackend(), root.media.clock,
                                        [&settings] { return settings.effectiveAlbumsFolderPath(); });
}

}  // namespace lumarex
