/*
 * Builds gallery listings out of made-up data: media items or albums are generated in memory, with
 * names, sizes and pictures worked out from their index, and handed to the real browser widget.
 * makeGridViewDemo checks the options, collects the folder's pictures and makes a temporary
 * folder, which then belongs to the demo object. That object holds the thumbnail and decoded-image
 * caches given to the browser, and its destructor takes the browser down before deleting the
 * folder. A caller shows widget() and can poll picturesReady() before capturing it.
 */
#include "ui_gallery/gallery_grid_view.hpp"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "ui/features/tile_grid/album_browser.hpp"
#include "ui/features/tile_grid/album_media_browser.hpp"

namespace lumarex::gallery {
namespace {

namespace fs = std::filesystem;

// Compares the extension in lower case, so "A.JPG" passes as well as "a.jpg". The lambda takes an
// unsigned char because std::tolower is undefined for most negative values.
bool pictureFile(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp";
}

// "standard" has no branch and keeps the default preferences, as would an unknown name;
// makeGridViewDemo turns unknown names away first.
GalleryPreferences preferencesForLayout(const std::string& layout) {
  GalleryPreferences preferences;
  if (layout == "list") {
    preferences.viewMode = CollectionViewMode::list;
  } else if (layout == "masonry") {
    preferences.gridStyle = GridLayoutStyle::masonry;
  } else if (layout == "masonry_width") {
    preferences.gridStyle = GridLayoutStyle::masonryWidth;
  } else if (layout == "masonry_mixed") {
    preferences.gridStyle = GridLayoutStyle::masonryMixed;
  }
  return preferences;
}

class Demo final : public GridViewDemo {
 public:
  // cacheDir_ is declared before thumbnails_ and so is initialised first; the thumbnail folder is
  // built from the member because the parameter has been moved from.
  Demo(const GridViewOptions& options, std::vector<fs::path> pictures, fs::path cacheDir)
      : cacheDir_(std::move(cacheDir)),
        thumbnails_({.directory = cacheDir_ / "image_thumbnails"}),
        decoded_(256u << 20),
        havePictures_(!pictures.empty()) {
    auto items = std::make_shared<std::vector<AlbumMediaItem>>();
    items->reserve(options.items);
    for (std::size_t i = 0; i < options.items; ++i) {
      AlbumMediaItem item;
      item.albumId = "gallery";
      item.fileName =
          havePictures_ ? pictures[i % pictures.size()].filename().string() : "photo-" + std::to_string(i) + ".jpg";
      // The index keeps ids apart when pictures repeat: with 3 pictures, items 1 and 4 share a
      // file name but not an id.
      item.id = "gallery::" + std::to_string(i) + "/" + item.fileName;
      if (havePictures_) item.path = pictures[i % pictures.size()].string();
      // A run of five items holds one ratio of 0.66, one of 1.6 and three of 1.0, so the masonry
      // layouts get unequal tiles.
      item.aspectRatio = i % 5 == 0 ? 0.66 : (i % 5 == 2 ? 1.6 : 1.0);
      item.type = i % 11 == 3 ? AlbumMediaType::video : AlbumMediaType::image;
      item.sizeBytes = 250000 + static_cast<std::int64_t>(i) * 977;
      items->push_back(std::move(item));
    }
    ui::AlbumMediaBrowserInputs inputs;
    inputs.items = std::move(items);
    inputs.preferences = preferencesForLayout(options.layout);
    inputs.preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::custom;
    inputs.emptyTitle = "No photos";
    browser_ = std::make_unique<ui::AlbumMediaBrowser>(
        ui::AlbumMediaBrowserServices{.images = {thumbnails_, decoded_},
                                      .localizations = lookupAppLocalizations(options.language),
                                      .dates = {.locale = options.language, .currentYear = 2026}},
        std::move(inputs));
    browser_->show_all();
  }

  ~Demo() override {
    // The browser goes first, while the caches it was given still exist, and the folder last. A
    // failed removal is ignored, since a destructor must not throw.
    browser_.reset();
    std::error_code ignored;
    fs::remove_all(cacheDir_, ignored);
  }

  Gtk::Widget& widget() override { return *browser_; }

  bool picturesReady() const override {
    if (!havePictures_) return true;
    auto* grid = const_cast<Demo*>(this)->browser_->grid();
    // The count has to be above zero because the pending and job numbers can also be zero before
    // the first tile has asked for its picture.
    return grid && decoded_.count() > 0 && decoded_.pending() == 0 && thumbnails_.queuedJobs() == 0 &&
           thumbnails_.runningJobs() == 0;
  }

 private:
  fs::path cacheDir_;
  IoLocalImageThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_;
  bool havePictures_;
  std::unique_ptr<ui::AlbumMediaBrowser> browser_;
};

// The album grid over generated albums, their covers taken in turn from the
// folder's pictures.
class AlbumsDemo final : public GridViewDemo {
 public:
  AlbumsDemo(const GridViewOptions& options, std::vector<fs::path> pictures, fs::path cacheDir)
      : cacheDir_(std::move(cacheDir)),
        thumbnails_({.directory = cacheDir_ / "image_thumbnails"}),
        decoded_(128u << 20),
        havePictures_(!pictures.empty()) {
    static constexpr std::uint32_t kAccents[] = {0xFF2E6AF2, 0xFFE7516E, 0xFF0F8D7C, 0xFFF09A3E, 0xFF496A81};
    auto albums = std::make_shared<std::vector<Album>>();
    albums->reserve(options.items);
    for (std::size_t i = 0; i < options.items; ++i) {
      Album album;
      album.id = "gallery-album-" + std::to_string(i);
      album.title = i == 0 ? "Holidays <b>&</b> friends" : "Album " + std::to_string(i + 1);
      // Counts run from 1 to 900: album 0 gets 1, album 25 gets 925 % 900 + 1 = 26.
      album.itemCount = static_cast<std::int64_t>((i * 37) % 900 + 1);
      album.accentColor = kAccents[i % std::size(kAccents)];
      album.shared = i % 4 == 1;
      album.aspectRatio = i % 5 == 0 ? 0.66 : (i % 5 == 2 ? 1.6 : 1.0);
      // Every seventh album keeps no cover: its accent shows alone.
      if (havePictures_ && i % 7 != 6) album.previewPath = pictures[i % pictures.size()].string();
      albums->push_back(std::move(album));
    }
    ui::AlbumBrowserInputs inputs;
    inputs.albums = std::move(albums);
    inputs.preferences = preferencesForLayout(options.layout);
    // The third album is highlighted, so the list needs at least three.
    inputs.highlightedAlbumId = options.items > 2 ? "gallery-album-2" : "";
    inputs.onRefresh = [](std::function<void()> done) { done(); };
    browser_ = std::make_unique<ui::AlbumBrowser>(ui::LocalImageViewServices{thumbnails_, decoded_},
                                                  lookupAppLocalizations(options.language), std::move(inputs));
    browser_->show_all();
  }

  ~AlbumsDemo() override {
    browser_.reset();
    std::error_code ignored;
    fs::remove_all(cacheDir_, ignored);
  }

  Gtk::Widget& widget() override { return *browser_; }

  bool picturesReady() const override {
    if (!havePictures_) return true;
    return decoded_.count() > 0 && decoded_.pending() == 0 && thumbnails_.queuedJobs() == 0 &&
           thumbnails_.runningJobs() == 0;
  }

 private:
  fs::path cacheDir_;
  IoLocalImageThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_;
  bool havePictures_;
  std::unique_ptr<ui::AlbumBrowser> browser_;
};

}  // namespace

bool isGridLayoutName(const std::string& name) {
  return name == "list" || name == "standard" || name == "masonry" || name == "masonry_width" ||
         name == "masonry_mixed";
}

std::unique_ptr<GridViewDemo> makeGridViewDemo(const GridViewOptions& options) {
  if (!isGridLayoutName(options.layout) || (options.view != "grid" && options.view != "albums")) return nullptr;
  std::vector<fs::path> pictures;
  if (!options.folder.empty()) {
    std::error_code error;
    // A folder that cannot be opened sets `error` and yields an end iterator, so the loop body is
    // skipped and the check below returns null. Subfolders are not entered.
    for (const auto& entry : fs::directory_iterator(options.folder, error)) {
      if (entry.is_regular_file() && pictureFile(entry.path())) pictures.push_back(entry.path());
    }
    if (error || pictures.empty()) return nullptr;
    // Directory order is unspecified; sorting gives item i the same picture in each run over an
    // unchanged folder.
    std::sort(pictures.begin(), pictures.end());
  }
  // Made after the checks, so that a refused request leaves no folder behind. The returned string
  // is copied into a path before it is freed.
  gchar* made = g_dir_make_tmp("lumarex-gallery-XXXXXX", nullptr);
  if (!made) return nullptr;
  fs::path cache(made);
  g_free(made);
  if (options.view == "albums") return std::make_unique<AlbumsDemo>(options, std::move(pictures), std::move(cache));
  return std::make_unique<Demo>(options, std::move(pictures), std::move(cache));
}

}  // namespace lumarex::gallery
