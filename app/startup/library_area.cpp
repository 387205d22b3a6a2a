/*
 * Builds the library area in separate steps, because other areas are built in between and a step
 * dereferences what earlier ones made. The album and tag repositories feed the albums state, the
 * derived stores share the same boxes, and the camera import comes last and publishes the group.
 * The remaining functions work on finished objects: they keep the import in step with the
 * settings, give the repository display paths and empty the derived data.
 */
#include "startup/library_area.hpp"

#include <glib.h>

#include "core/async.hpp"
#include "l10n/app_localizations.hpp"
#include "services/derived_library_data.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "startup/composition_root.hpp"

namespace lumarex {

void buildAlbumRepository(CompositionRoot& root) {
  SettingsProvider& settings = *root.desktop.settings;
  // The folder is passed as a function, so the repository gets the settings' current answer at
  // each call, not the one from build time.
  root.library.albums =
      std::make_unique<AlbumRepository>(root.boxes, createPlatformAlbumStorageBackend(), root.media.clock,
                                        [&settings] { return settings.effectiveAlbumsFolderPath(); });
}

void buildTagRepository(CompositionRoot& root) {
  root.library.tags = std::make_unique<TagRepository>(root.boxes);
}

void buildAlbumsProvider(CompositionRoot& root) {
  LibraryArea& area = root.library;
  area.albumsState = std::make_unique<AlbumsProvider>(AlbumsProvider::Services{
      .albums = *area.albums,
      .tags = *area.tags,
      .boxes = root.boxes,
      .clock = root.media.clock,
      .timers = area.timers,
      .supportDirectory = root.supportDirectory,
  });
  SettingsProvider& settings = *root.desktop.settings;
  // Settings can hold album ids, so a replaced id is handed on to them as well.
  area.albumsState->hooks().onAlbumIdReplaced = [&settings](std::string oldId, std::string newId) {
    return settings.replaceAlbumId(std::move(oldId), std::move(newId));
  };
  area.albumListing = std::make_unique<AlbumsProviderListingLibrary>(*area.albumsState);
  area.occasions = std::make_unique<MediaOccasionCache>(root.boxes);
  area.places = std::make_unique<MediaLocationRepository>(root.boxes);
  area.scanMarks = std::make_unique<LibraryScanMarks>(root.boxes);
  area.hashes = std::make_unique<MediaHashRepository>(root.boxes);
}

void buildDeviceMediaService(CompositionRoot& root) {
  root.library.deviceMedia = createPlatformDeviceMediaAcquisitionService();
}

namespace {

// The first language the desktop asks for that the catalogue has, else the
// first it asks for.
std::string platformLocale() {
  // GLib owns this list, ordered by preference, so it is not freed and the chosen name is copied
  // out. For de_DE it holds de_DE before de; if the catalogue accepts only de, the loop passes
  // over the first and returns de.
  const gchar* const* names = g_get_language_names();
  for (const gchar* const* name = names; *name; ++name)
    if (isSupportedLocale(*name)) return *name;
  return names[0] ? names[0] : "C";
}

}  // namespace

void buildCameraImport(CompositionRoot& root) {
  LibraryArea& area = root.library;
  area.cameraImport = std::make_unique<CameraAcquisitionCoordinator>(CameraAcquisitionCoordinator::Services{
      .device = *area.deviceMedia,
      .albums = *area.albums,
      .albumsState = *area.albumsState,
      .settings = *root.desktop.settings,
      .openPreferences = [&root] { return root.preferences.open(); },
      .clock = root.media.clock,
      .currentLocale = platformLocale,
      .buildCaptureIndex = {},
  });
  area.cameraPrompts = std::make_unique<CoordinatorPromptSource>(*area.cameraImport);
  area.services.emplace(LibraryServices{.albums = *area.albums,
                                        .albumsState = *area.albumsState,
                                        .tags = *area.tags,
                                        .albumListing = *area.albumListing,
                                        .cameraImport = *area.cameraPrompts});
}

void followAccountlessUseWithCameraImport(CompositionRoot& root) {
  LibraryArea& area = root.library;
  SettingsProvider& settings = *root.desktop.settings;
  const auto follow = [&area, &settings] {
    const bool wanted = settings.usesAppWithoutAccount();
    // The signal also fires for unrelated settings; without this test each one would start another
    // resume or suspend.
    if (wanted == area.cameraImportResumed) return;
    // Set before the task is spawned, so a signal arriving while it runs does not start it twice.
    // The flag records what was last asked for, not that the task has finished.
    area.cameraImportResumed = wanted;
    if (wanted)
      spawn(area.cameraImport->resume(), "Resuming the camera import failed");
    else
      spawn(area.cameraImport->suspend(), "Suspending the camera import failed");
  };
  // Run once by hand, because the signal reports later changes and not the present state.
  follow();
  area.cameraImportFollowsSettings.connection = settings.signal_changed().connect(follow);
}

void editThroughDisplayProxies(CompositionRoot& root) {
  // Both the thumbnail cache and the album repository must be built by now, and the resolver keeps
  // a reference to this cache, so it must not be replaced afterwards.
  LocalImageThumbnailCache& cache = *root.media.thumbnailCache;
  root.library.albums->setDisplayPathResolver(
      [&cache](std::string path) { return cache.resolveDisplayPath(std::move(path)); });
}

Task<void> clearDerivedLibraryData(CompositionRoot& root) {
  LibraryArea& area = root.library;
  SettingsProvider& settings = *root.desktop.settings;
  // Calls the overload that takes the stores and hands back its task. The view counts come from
  // the album repository, so the intelligence area is not touched, and the root must outlive the
  // task because the stores are passed by reference.
  return clearDerivedLibraryData(
      DerivedLibraryStores{
          .occasions = *area.occasions,
          .places = *area.places,
          .scanMarks = *area.scanMarks,
          .viewCounts = area.albums->viewCounts(),
          .hashes = *area.hashes,
      },
      [&settings] { return settings.forgetTrips(); });
}

}  // namespace lumarex
