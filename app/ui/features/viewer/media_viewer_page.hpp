#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

#include "models/album_media_item.hpp"
#include "ui/features/viewer/album_video_player.hpp"
#include "ui/features/viewer/media_viewer_caption.hpp"
#include "ui/features/viewer/media_viewer_failure.hpp"
#include "ui/features/viewer/zoomable_local_file_image.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {

// What a viewer page is told; changed with MediaViewerPage::update.
struct MediaViewerPageInputs {
  AlbumMediaItem item;
  bool isCurrent = false;
  bool controlsVisible = true;
  // Whether a video page may hold its player now; one that may not frees it.
  bool holdsPlayer = true;
  ZoomSurfaceCallbacks callbacks;
  ZoomCarryPredictor* carryPredictor = nullptr;
  // The viewer's placeholder, shared by its image pages.
  MediaViewerPlaceholderPainting* placeholder = nullptr;
  // Video pages only.
  std::function<void()> onControlsInteraction;
  std::function<void(double)> onControlsHeightChanged;
  // The screen in logical pixels, for decoding before the first layout.
  double screenWidth = 1920;
  double screenHeight = 1080;
};

// One page of the viewer, for one item by its id: the zoomable picture of
// an image (with the failure view when it cannot be decoded) or the video
// player of a video.
class MediaViewerPage : public Gtk::Box {
 public:
  MediaViewerPage(LocaleScope& scope, LocalImageViewServices images, AlbumVideoServices* video,
                  MediaViewerPageInputs inputs);
  ~MediaViewerPage() override;

  void update(MediaViewerPageInputs inputs);
  const AlbumMediaItem& item() const { return inputs_.item; }
  ZoomableLocalFileImage* image() { return image_.get(); }
  AlbumVideoPlayer* video() { return video_.get(); }
  // The picture has come to rest and is final (always true for a video).
  bool settled() const;
  bool showsFailure() const;
  // The picture of an image page is decoded (always true for a video).
  bool hasPicture() const { return !image_ || image_->hasPicture(); }
  // Lays `caption` over the bottom of the page in place of the one before.
  void setCaption(std::unique_ptr<MediaViewerCaption> caption);
  MediaViewerCaption* caption() { return caption_.get(); }

 private:
  class NoSurface final : public ZoomableMediaSurface {
   public:
    void present(const ZoomableSurfaceContent&) override {}
  };

  ZoomableLocalFileImage::Page imagePage() const;
  AlbumVideoPage videoPage() const;

  LocaleScope& scope_;
  MediaViewerPageInputs inputs_;
  // Kept here: the picture holds a pointer to them.
  ZoomSurfaceCallbacks callbacks_;
  NoSurface surface_;
  Gtk::Overlay layers_;
  std::unique_ptr<MediaViewerFailure> failure_;
  std::unique_ptr<ZoomableLocalFileImage> image_;
  std::unique_ptr<AlbumVideoPlayer> video_;
  std::unique_ptr<MediaViewerCaption> caption_;
};

}  // namespace lumarex::ui
