/*
 * Ties the tools page to the app's services: it hands out functions that make the duplicates page,
 * the cleanup page and the export's services, and makes none of these until its function is
 * called. The search parts are made first and passed in; both page functions hold a share of them
 * and set up a new search over them for each page opened. The app services, the UI services and
 * the locale scope are held by reference, so they must outlive the functions.
 */
#include "ui/screens/tools/tools_builders.hpp"

#include <chrono>

#include "providers/settings_provider.hpp"
#include "services/intelligence/perceptual_hash_source_io.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/worker/killable_worker.hpp"
#include "startup/account_services.hpp"
#include "startup/app_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "ui/screens/cleanup/cleanup_content.hpp"
#include "ui/screens/cleanup/duplicates_content.hpp"
#include "ui/toolkit/ui_services.hpp"

namespace lumarex::ui {

struct ToolSearchParts {
  ToolSearchParts(LocalImageThumbnailCache& thumbnails, KillableWorker& worker) : pictures(thumbnails, worker) {}

  IoLocalSyncFileAccess files;
  PerceptualHashSource pictures;
  // False until the helper has been found, so parts that skipped that check search without hashing
  // pictures.
  bool canHashPictures = false;
};

namespace {

// The year of the UTC date, not of the desktop's time zone. The clock's time is cut down to whole
// days first because a calendar date can only be made from a day count.
int currentYear() {
  using namespace std::chrono;
  return static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
}

// The similar media search as the settings' thumbnail quality has it now.
DuplicatesSearchRun searchOver(AppServices& services, const std::shared_ptr<ToolSearchParts>& parts) {
  // Without the helper this stays an empty function and is passed on as such.
  BatchHashSource batch;
  // Look-alike pictures need the hashing helper beside the program.
  if (parts->canHashPictures) {
    // Holds its own share of the parts, so the picture source lives as long as this function does,
    // even once the page that asked for the search has gone.
    batch = [parts](std::vector<std::string> paths) {
      return parts->pictures.hashBatchFromThumbnails(std::move(paths));
    };
  }
  return similarSearchOver(parts->files, services.intelligence.hashes, {}, std::move(batch),
                           services.desktop.settings.thumbnailCacheQualityLevel());
}

}  // namespace

std::shared_ptr<ToolSearchParts> makeToolSearchParts(AppServices& services) {
  KillableWorker& worker = KillableWorker::platform();
  auto parts = std::make_shared<ToolSearchParts>(services.media.thumbnailCache, worker);
  // Looked up once: a helper that turns up later is not noticed by these parts, and their searches
  // go on without picture hashing.
  parts->canHashPictures = worker.helper().has_value();
  return parts;
}

ToolsServices toolsServicesOf(AppServices& services, UiServices& ui, LocaleScope& scope,
                              std::shared_ptr<ToolSearchParts> parts) {
  const NavigatorKey key = services.navigatorKey;
  ToolsServices tools{.key = key, .scope = scope, .duplicates = {}, .cleanup = {}, .exportLibrary = {}};
  tools.duplicates = [&services, &ui, &scope, key, parts](std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<DuplicatesContent>(
        DuplicatesContentServices{.albums = services.library.albumsState,
                                  .search = searchOver(services, parts),
                                  .images = {services.media.thumbnailCache, ui.decodedImages},
                                  .scope = scope,
                                  .key = key},
        std::move(close));
  };
  tools.cleanup = [&services, &ui, &scope, key, parts](std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
    // Put together at each opening, so the year is right even when the app has been running since
    // before New Year.
    CleanupReviewServices review{.albums = services.library.albumsState,
                                 .settings = services.desktop.settings,
                                 .images = {services.media.thumbnailCache, ui.decodedImages},
                                 .scope = scope,
                                 .key = key,
                                 .currentYear = currentYear()};
    // The thresholds of the tools page: videos from 512 MiB, never opened
    // after 90 days of counting with 50 items and 2 % of them seen, and at
    // least 3 items to a suggestion.
    const CleanupThresholds thresholds{.largeVideoBytes = 536870912,
                                       .neverOpenedAge = std::chrono::hours(90 * 24),
                                       .neverOpenedMinimumViewed = 50,
                                       .neverOpenedViewedShare = 0.02,
                                       .minimumItems = 3};
    // The size is 512 × 1024 × 1024 = 536870912 bytes and the age 90 × 24 = 2160 hours; the share
    // is a fraction of one, so 0.02 stands for 2 %.
    return std::make_unique<CleanupContent>(CleanupContentServices{.review = review,
                                                                   .search = searchOver(services, parts),
                                                                   .viewCounts = services.intelligence.viewCounts,
                                                                   .clock = services.account.clock,
                                                                   .thresholds = thresholds},
                                            std::move(close));
  };
  tools.exportLibrary = [&services] {
    return ExportLibraryServices::of(services.library.albumsState, services.desktop.exports);
  };
  return tools;
}

}  // namespace lumarex::ui
