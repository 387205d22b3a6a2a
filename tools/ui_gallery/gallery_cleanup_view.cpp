/*
 * Builds a library in a temporary directory over the given folder and pushes the duplicates screen
 * or the cleanup list onto the caller's navigator. makeCleanupViewDemo checks the folder and makes
 * the directory; the Demo constructor wires the repositories, loads settings and albums to the
 * end, puts the look-alike search together and pushes a route whose build function makes the
 * screen. The screens borrow the demo's services, so the returned object must be kept while one is
 * shown. Its destructor drops the route's task, waits for the provider and deletes the directory.
 */
#include "ui_gallery/gallery_cleanup_view.hpp"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/media_hash_repository.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "repositories/tag_repository.hpp"
#include "services/intelligence/perceptual_hash_source_io.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "ui/screens/cleanup/cleanup_content.hpp"
#include "ui/screens/cleanup/duplicates_content.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::gallery {
namespace {

namespace fs = std::filesystem;

class Demo final : public CleanupViewDemo {
 public:
  Demo(const std::string& view, const fs::path& folder, fs::path support, ui::AppRoot& root)
      : support_(std::move(support)), thumbnails_({.directory = localImageThumbnailCacheDirectory(support_)}) {
    boxes_.rootAt(support_);
    const std::string albumsFolder = folder.string();
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = support_;
    AlbumRepositoryOptions repositoryOptions;
    repositoryOptions.defaultFolder = [albumsFolder]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, albumsFolder};
    };
    albums_ = std::make_unique<AlbumRepository>(
        boxes_, std::make_unique<IoAlbumStorageBackend>(backendOptions), clock_,
        [albumsFolder] { return std::optional(albumsFolder); }, repositoryOptions);
    state_ =
        std::make_unique<AlbumsProvider>(AlbumsProvider::Services{*albums_, tags_, boxes_, clock_, timers_, support_});
    SettingsProviderServices settingsServices;
    const fs::path preferences = support_ / "preferences.json";
    settingsServices.openPreferences = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return co_await JsonPreferencesStore::open({.file = preferences});
    };
    settingsServices.resolveDefaultAlbumsFolder = [albumsFolder]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, albumsFolder};
    };
    settings_ = std::make_unique<SettingsProvider>(std::move(settingsServices));
    runUntilComplete(settings_->load());
    // Blocks until the albums are loaded, so the screen pushed below starts from a filled
    // provider.
    runUntilComplete(state_->reload());

    // Look-alike pictures need the hashing helper beside the program.
    SingleHashSource single;
    // Stays empty when there is no helper. Otherwise the lambda keeps this, so the search must not
    // run after the demo is gone.
    BatchHashSource batch;
    if (worker_.helper()) {
      batch = [this](std::vector<std::string> paths) { return source_.hashBatchFromThumbnails(std::move(paths)); };
    }
    // The level is read from the same cache that source_ works on, so the search is told the level
    // actually in use.
    auto search = ui::similarSearchOver(files_, hashes_, single, batch, thumbnails_.profile().level);
    // The scope and key come from root, which must therefore last as long as the screens use them.
    ui::CleanupReviewServices review{.albums = *state_,
                                     .settings = *settings_,
                                     .images = {thumbnails_, decoded_},
                                     .scope = root.localeScope(),
                                     .key = root.navigator().key()};
    ui::RouteConfig config;
    config.name = "/" + view;
    // The captures are copies, so building the screen does not depend on the constructor's locals;
    // this still ties it to the demo's lifetime.
    config.build = [this, view, review, search](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      // Any other name gets the cleanup list, with no error for an unknown one.
      if (view == "duplicates") {
        return std::make_unique<ui::DuplicatesContent>(ui::DuplicatesContentServices{.albums = review.albums,
                                                                                     .search = search,
                                                                                     .images = review.images,
                                                                                     .scope = review.scope,
                                                                                     .key = review.key},
                                                       [] {});
      }
      return std::make_unique<ui::CleanupContent>(
          ui::CleanupContentServices{
              .review = review, .search = search, .viewCounts = viewCounts_, .clock = clock_, .thresholds = {}},
          [] {});
    };
    // The task is kept rather than waited for, so the constructor returns while the screen is up.
    shown_ = root.navigator().push(std::move(config));
  }

  // The route's task is dropped first. Each loop turn blocks until the main context has something
  // to do, and the turns go on until the provider is idle, so its work ends while albums_ and
  // boxes_ still exist. The directory goes after the provider, which was given its path.
  ~Demo() override {
    shown_ = {};
    while (state_ && !state_->idle()) g_main_context_iteration(nullptr, TRUE);
    state_.reset();
    std::error_code ignored;
    fs::remove_all(support_, ignored);
  }

 private:
  // Order matters, as later members take references to earlier ones: boxes_ needs lock_, the three
  // repositories after it need boxes_, and source_ needs thumbnails_ and worker_. albums_ stands
  // before state_, which is built on it.
  fs::path support_;
  SystemClock clock_;
  GLibTimers timers_;
  AppInstanceLock lock_;
  AppBoxOpener boxes_{lock_};
  TagRepository tags_{boxes_};
  MediaHashRepository hashes_{boxes_};
  MediaViewCountRepository viewCounts_{boxes_, clock_};
  IoLocalSyncFileAccess files_;
  IoLocalImageThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_{128u << 20};
  KillableWorker worker_;
  PerceptualHashSource source_{thumbnails_, worker_};
  std::unique_ptr<AlbumRepository> albums_;
  std::unique_ptr<AlbumsProvider> state_;
  std::unique_ptr<SettingsProvider> settings_;
  Task<ui::RouteResult> shown_;
};

}  // namespace

// Null means an empty name, a path that is not a directory, or no temporary directory. A folder
// without albums still gives a demo.
std::unique_ptr<CleanupViewDemo> makeCleanupViewDemo(const std::string& view, const std::string& folder,
                                                     ui::AppRoot& root) {
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return nullptr;
  gchar* made = g_dir_make_tmp("lumarex-gallery-cleanup-XXXXXX", nullptr);
  if (!made) return nullptr;
  fs::path support(made);
  // The path above holds its own copy of the name, so the GLib string can be freed.
  g_free(made);
  return std::make_unique<Demo>(view, fs::absolute(folder).lexically_normal(), std::move(support), root);
}

}  // namespace lumarex::gallery
