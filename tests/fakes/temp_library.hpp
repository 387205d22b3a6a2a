#pragma once

#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "providers/album_listing_library.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/camera_import_prompt_source.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_hash_repository.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "repositories/tag_repository.hpp"
#include "services/intelligence/media_location_indexer.hpp"
#include "services/intelligence/place_list.hpp"
#include "services/worker/killable_worker.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace lumarex::testing {

// The system's clock moved on by `shift`: a test sends the library into its
// future (a trashed file a few weeks old) while its timers stay real.
struct ShiftedClock final : Clock {
  WallTime now() const override { return system.now() + shift; }
  MonotonicTime monotonicNow() const override { return system.monotonicNow(); }
  SystemClock system;
  std::chrono::system_clock::duration shift{};
};

// The real library over a folder of its own: "albums" is the albums folder,
// "support" the application support folder with the boxes. Screens get the
// real albums state rather than a stand-in, so what they show is what the
// library would give; a test fills the albums folder and calls `load`.
// Removed with everything in it.
struct TempLibrary {
  TempLibrary() {
    char pattern[] = "/tmp/lumarex-library-XXXXXX";
    home = ::mkdtemp(pattern);
    std::filesystem::create_directories(albumsFolder());
    std::filesystem::create_directories(supportFolder());
    boxes.rootAt(supportFolder());
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = supportFolder();
    AlbumRepositoryOptions options;
    options.defaultFolder = [folder = albumsFolder()]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, folder};
    };
    albums = std::make_unique<AlbumRepository>(
        boxes, std::make_unique<IoAlbumStorageBackend>(backendOptions), clock,
        [] { return std::optional<std::string>(); }, options);
    tags = std::make_unique<TagRepository>(boxes);
    albumsState = std::make_unique<AlbumsProvider>(
        AlbumsProvider::Services{*albums, *tags, boxes, clock, timers, supportFolder()});
    albumListing = std::make_unique<AlbumsProviderListingLibrary>(*albumsState);
    services.emplace(LibraryServices{.albums = *albums,
                                     .albumsState = *albumsState,
                                     .tags = *tags,
                                     .albumListing = *albumListing,
                                     .cameraImport = noCameraImport});
    intelligence.emplace(IntelligenceServices{.occasions = occasions,
                                              .places = places,
                                              .scanMarks = scanMarks,
                                              .hashes = hashes,
                                              .viewCounts = viewCounts,
                                              .placeList = placeList,
                                              .locationIndexer = locationIndexer});
  }
  ~TempLibrary() {
    // Work the state started on its own ends before the stores go, and so
    // does a store change the repository makes on its own (a cover written
    // back after a scan): its last step may still wait on the loop, and the
    // next test in this process would run it on a repository that is gone.
    while (!albumsState->idle()) g_main_context_iteration(nullptr, TRUE);
    albumListing.reset();
    albumsState.reset();
    while (albums->storeBusy()) g_main_context_iteration(nullptr, TRUE);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  TempLibrary(const TempLibrary&) = delete;
  TempLibrary& operator=(const TempLibrary&) = delete;

  std::string albumsFolder() const { return home + "/albums"; }
  std::string supportFolder() const { return home + "/support"; }

  std::string home;
  ShiftedClock clock;
  GLibTimers timers;
  AppInstanceLock lock;
  AppBoxOpener boxes{lock};
  std::unique_ptr<AlbumRepository> albums;
  std::unique_ptr<TagRepository> tags;
  std::unique_ptr<AlbumsProvider> albumsState;
  std::unique_ptr<AlbumsProviderListingLibrary> albumListing;
  // A library without the camera-roll import.
  NoCameraImport noCameraImport;
  std::optional<LibraryServices> services;
  // The stores of what the library derives, over the same boxes, and a
  // place list that is not there.
  MediaOccasionCache occasions{boxes};
  MediaLocationRepository places{boxes};
  LibraryScanMarks scanMarks{boxes};
  MediaHashRepository hashes{boxes};
  MediaViewCountRepository viewCounts{boxes, clock};
  PlaceList placeList{std::filesystem::path("/nonexistent/lumarex-assets/geo/gazetteer_v1.bin")};
  // Reads positions with the helper found beside the test program.
  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
  MediaLocationIndexer locationIndexer{MediaLocationIndexer::Services{
      .store = places,
      .placeList = placeList,
      .openPreferences = [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; },
      .readChunk = killablePositionChunkJob(KillableWorker::platform()),
  }};
  std::optional<IntelligenceServices> intelligence;
};

}  // namespace lumarex::testing
