#pragma once

#include <memory>
#include <optional>

#include "core/timers.hpp"
#include "models/sync/remote_library_catalogue.hpp"
#include "providers/album_listing_library.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/camera_acquisition_coordinator.hpp"
#include "providers/neighbours/camera_import_prompt_source.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_hash_repository.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "repositories/tag_repository.hpp"
#include "services/camera_import/device_media_acquisition_service.hpp"
#include "startup/library_services.hpp"

namespace lumarex {

struct CompositionRoot;

// The library area's objects, owned by the composition root.
struct LibraryArea {
  // The account's library as the sync engine last pulled it; empty until
  // the sync engine fills it.
  RemoteLibraryCatalogue remoteLibraryCatalogue;
  std::unique_ptr<AlbumRepository> albums;
  // The intelligence area's tag store, which the albums state is built on.
  std::unique_ptr<TagRepository> tags;
  // The albums state's periodic rescan.
  GLibTimers timers;
  std::unique_ptr<AlbumsProvider> albumsState;
  // The album view's listing over the albums state.
  std::unique_ptr<AlbumsProviderListingLibrary> albumListing;
  std::optional<LibraryServices> services;
  // What the library derives from the media and can derive again; emptied
  // at sign-out.
  std::unique_ptr<MediaOccasionCache> occasions;
  std::unique_ptr<MediaLocationRepository> places;
  std::unique_ptr<LibraryScanMarks> scanMarks;
  std::unique_ptr<MediaHashRepository> hashes;
  // The device's camera roll (none on this platform) and its import.
  std::unique_ptr<DeviceMediaAcquisitionService> deviceMedia;
  std::unique_ptr<CameraAcquisitionCoordinator> cameraImport;
  // The import as the screens' prompts see it.
  std::unique_ptr<CoordinatorPromptSource> cameraPrompts;
  // Whether the import was last resumed for use without an account.
  bool cameraImportResumed = false;
  // Cut when the area goes, so the settings never call into it after.
  struct OwnedConnection {
    sigc::connection connection;
    OwnedConnection() = default;
    OwnedConnection(const OwnedConnection&) = delete;
    OwnedConnection& operator=(const OwnedConnection&) = delete;
    ~OwnedConnection() { connection.disconnect(); }
  } cameraImportFollowsSettings;
};

// Builds the album store over the app's boxes and the platform's storage
// backend. It reads the albums folder from the settings at every use: the
// folder the user chose, else the platform default the settings resolved.
void buildAlbumRepository(CompositionRoot& root);

// Builds the tag store over the app's boxes.
void buildTagRepository(CompositionRoot& root);

// Builds the albums state over the album and tag stores, with the settings
// following album ids that change.
void buildAlbumsProvider(CompositionRoot& root);

// Builds the platform's device-media service.
void buildDeviceMediaService(CompositionRoot& root);

// Builds the camera-roll import over the device-media service, the album
// store, the albums state and the settings, and publishes the library area
// with it. The sync engine's answers reach it through its sync hooks.
void buildCameraImport(CompositionRoot& root);

// Once the settings are loaded: the camera import runs while the app is used
// without an account, resumed and suspended only when that changes.
void followAccountlessUseWithCameraImport(CompositionRoot& root);

// Edits of HEIF files start from the thumbnail cache's display proxy, the
// picture the user saw, rather than from bytes the image layer may not
// decode; needs the media area.
void editThroughDisplayProxies(CompositionRoot& root);

// The sign-out's clearing of what the library derived: the derived stores
// and the remembered trips.
Task<void> clearDerivedLibraryData(CompositionRoot& root);

}  // namespace lumarex
