/*
 * Opens one folder as an album over a throwaway library and shows it as the album view or the
 * full-screen viewer. makeAlbumViewDemo checks the folder and makes a temporary directory; the
 * AlbumDemo constructor builds the repository, provider and settings on it, loads them to the end
 * and looks for the album whose path is the folder. When nothing can be opened, both widgets stay
 * null and the factory returns null. The widgets borrow the demo's services, so the destructor
 * takes them down before the provider and the directory.
 */
#include "ui_gallery/gallery_album_view.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "providers/album_listing_library.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/tag_repository.hpp"
#include "services/export/media_export_service.hpp"
#include "services/viewer/media_viewer_holds.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/screens/album/album_view_content.hpp"
#include "ui/widgets/local_file_image.hpp"

namespace lumarex::gallery {
namespace {

namespace fs = std::filesystem;

class AlbumDemo final : public GridViewDemo {
 public:
  AlbumDemo(const AlbumViewOptions& options, fs::path support)
      : support_(std::move(support)), thumbnails_({.directory = support_ / "image_thumbnails"}), decoded_(256u << 20) {
    scope_.setLocale(options.language);
    boxes_.rootAt(support_);
    const fs::path dir = fs::absolute(options.dir).lexically_normal();
    // The parent serves as the albums folder: /pics/Trip gives root /pics, and the wanted album is
    // then one of those listed for it.
    const std::string root = dir.parent_path().string();
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = support_;
    AlbumRepositoryOptions repositoryOptions;
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame, so
    // the stored function must outlive any task it has started. It holds root by value because the
    // constructor's local does not last.
    repositoryOptions.defaultFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, root};
    };
    albums_ = std::make_unique<AlbumRepository>(
        boxes_, std::make_unique<IoAlbumStorageBackend>(backendOptions), clock_, [root] { return std::optional(root); },
        repositoryOptions);
    state_ =
        std::make_unique<AlbumsProvider>(AlbumsProvider::Services{*albums_, tags_, boxes_, clock_, timers_, support_});
    SettingsProviderServices settingsServices;
    // The directory is new, so no settings from an earlier run are read.
    const fs::path preferences = support_ / "preferences.json";
    settingsServices.openPreferences = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return co_await JsonPreferencesStore::open({.file = preferences});
    };
    settingsServices.resolveDefaultAlbumsFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, root};
    };
    settings_ = std::make_unique<SettingsProvider>(std::move(settingsServices));
    runUntilComplete(settings_->load());
    runUntilComplete(state_->reload());
    // The albums are read only after reload has finished. Both paths are compared in normal form;
    // with no match album_ stays empty and no widget is made.
    for (const Album& album : state_->albums()) {
      if (album.directoryPath && fs::path(*album.directoryPath).lexically_normal() == dir) album_ = album;
    }
    if (!album_) return;
    // At most one of viewer_ and view_ is made; widget() and picturesReady() rely on this to tell
    // the two modes apart.
    if (options.viewer) {
      openViewer(options);
      return;
    }
    library_ = std::make_unique<AlbumsProviderListingLibrary>(*state_);
    view_ = std::make_unique<ui::AlbumViewContent>(
        ui::AlbumViewContentServices{
            .library = *library_,
            .settings = *settings_,
            .albums = state_.get(),
            .browser = {.images = {thumbnails_, decoded_},
                        .localizations = lookupAppLocalizations(options.language),
                        .dates = {.locale = options.language, .currentYear = 2026}},
            .scope = scope_,
        },
        ui::AlbumViewContentInputs{.album = *album_});
    view_->show_all();
  }

  // The widgets go first because they use the other members. The blocking main loop turns let the
  // provider finish its pending work while its repository still exists; only then are the provider
  // and the directory removed. The error code keeps a failed removal from throwing out of the
  // destructor.
  ~AlbumDemo() override {
    viewer_.reset();
    view_.reset();
    while (state_ && !state_->idle()) g_main_context_iteration(nullptr, TRUE);
    state_.reset();
    std::error_code ignored;
    fs::remove_all(support_, ignored);
  }

  bool found() const { return view_ != nullptr || viewer_ != nullptr; }
  // Needs found() to be true, since view_ is otherwise null here; the factory hands out no other
  // demo.
  Gtk::Widget& widget() override {
    if (viewer_) return *viewer_;
    return *view_;
  }

  bool picturesReady() const override {
    if (viewer_) {
      auto* page = viewer_->pageFor(viewer_->currentItem().id);
      return page != nullptr && page->settled() && decoded_.pending() == 0;
    }
    auto* view = view_.get();
    if (!view->model().listingComplete()) return false;
    // An empty album has no picture to wait for, and the count test below would not pass.
    if (view->model().listing()->empty()) return true;
    auto* browser = view->browser();
    // Before the grid asks for anything, the pending, queued and running figures can all be 0,
    // just as when the work is done. The count tells the two apart: three zeros with count 0 are
    // not ready, with count 12 they are.
    return browser && browser->grid() && decoded_.count() > 0 && decoded_.pending() == 0 &&
           thumbnails_.queuedJobs() == 0 && thumbnails_.runningJobs() == 0;
  }

 private:
  // The viewer as the app shows it over the album, without the app's
  // navigator: its dialogs and messages have nowhere to go.
  void openViewer(const AlbumViewOptions& options) {
    auto items = runUntilComplete(albums_->loadAlbumMedia(album_->id));
    // viewer_ stays null, so found() is false and the factory returns null.
    if (items.empty()) return;
    // Plain string order: img10.jpg comes before img2.jpg.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
    AlbumRepository* albums = albums_.get();
    ui::MediaViewerContentServices services{
        .scope = scope_,
        .settings = *settings_,
        .timers = timers_,
        .images = {thumbnails_, decoded_},
        .holds = holds_,
        .viewCounts = uncounted_,
        .actions = {.key = {},
                    .albums = *state_,
                    .isInsideLibrary = [albums](std::string folder) { return albums->isInsideLibrary(folder); },
                    .exportService = exports_,
                    .timers = timers_},
    };
    ui::MediaViewerContentOptions viewerOptions;
    viewerOptions.title = album_->title;
    viewerOptions.items = std::move(items);
    viewerOptions.onClosed = [](ui::MediaViewerRouteResult) { gtk_main_quit(); };
    viewerOptions.chromeLayout =
        options.cornerMenu ? ui::MediaViewerChromeLayout::cornerMenu : ui::MediaViewerChromeLayout::bar;
    if (!options.caption.empty()) {
      // The text is copied into the builder, which can run after options is gone.
      viewerOptions.captionBuilder = [text = options.caption](ui::LocaleScope&, const AlbumMediaItem& item) {
        auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        // The box takes over managed labels once they are packed, and the box itself passes to the
        // caller.
        auto* title = Gtk::make_managed<Gtk::Label>(text);
        auto* name = Gtk::make_managed<Gtk::Label>(item.fileName);
        for (Gtk::Label* label : {title, name}) {
          label->set_xalign(0);
          label->set_line_wrap(true);
          box->pack_start(*label, false, false);
        }
        box->show_all();
        return std::unique_ptr<Gtk::Widget>(std::move(box));
      };
    }
    viewer_ = std::make_unique<ui::MediaViewerContent>(std::move(services), std::move(viewerOptions));
    viewer_->show_all();
  }

  // Order matters: members are built from top to bottom and destroyed in reverse. support_ comes
  // before thumbnails_, which takes its path from it, lock_ before boxes_, boxes_ before tags_,
  // and exportFolders_ before exports_.
  fs::path support_;
  SystemClock clock_;
  GLibTimers timers_;
  AppInstanceLock lock_;
  AppBoxOpener boxes_{lock_};
  TagRepository tags_{boxes_};
  std::unique_ptr<AlbumRepository> albums_;
  std::unique_ptr<AlbumsProvider> state_;
  std::unique_ptr<SettingsProvider> settings_;
  std::unique_ptr<AlbumsProviderListingLibrary> library_;
  IoLocalImageThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_;
  ui::LocaleScope scope_;
  std::optional<Album> album_;
  std::unique_ptr<ui::AlbumViewContent> view_;
  MediaViewerHolds holds_;
  UncountedViews uncounted_;
  // Exports without dialogs: they end as if the user had cancelled.
  ExportFolderAccess exportFolders_{{}};
  MediaExportService exports_{exportFolders_, {}};
  std::unique_ptr<ui::MediaViewerContent> viewer_;
};

}  // namespace

std::unique_ptr<GridViewDemo> makeAlbumViewDemo(const AlbumViewOptions& options) {
  std::error_code error;
  if (options.dir.empty() || !fs::is_directory(options.dir, error)) return nullptr;
  gchar* made = g_dir_make_tmp("lumarex-gallery-album-XXXXXX", nullptr);
  if (!made) return nullptr;
  fs::path support(made);
  g_free(made);
  // From here the demo owns the directory: when the album is not found, dropping the demo runs its
  // destructor, which deletes it.
  auto demo = std::make_unique<AlbumDemo>(options, std::move(support));
  if (!demo->found()) return nullptr;
  return demo;
}

}  // namespace lumarex::gallery
