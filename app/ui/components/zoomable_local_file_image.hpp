#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "ui/components/local_image_views.hpp"
#include "ui/components/zoomable_media_surface.hpp"

namespace lumarex::ui {

// One page of the full-screen viewer: the viewer placeholder, the thumbnail
// fitted into the page, and above it the full picture (or the display proxy
// of a HEIF or RAW file) decoded within the decode limit and faded in; the
// failure view when there is nothing to show. Learns the picture's pixel
// size from its header and hands everything to the page's zoom surface.
class ZoomableLocalFileImage : public Gtk::Overlay {
 public:
  struct Page {
    double aspectRatio = 0;
    bool layoutActive = false;
    const ZoomablePageCallbacks* callbacks = nullptr;
    ZoomCarryPredictor* carryPredictor = nullptr;
    // The screen's larger side in logical pixels and its device pixel ratio.
    double screenWidth = 1920;
    double screenHeight = 1080;
    double devicePixelRatio = 1;
  };

  // `failure` (owned by the viewer page) is shown when nothing can be.
  ZoomableLocalFileImage(LocalImageViewServices services, ZoomableMediaSurface& surface, Gtk::Widget& failure,
                         std::string path, Page page);
  ~ZoomableLocalFileImage() override;

  void setPath(std::string path);
  void setPage(Page page);

  const std::optional<std::string>& thumbnailPath() const noexcept { return thumbnailPath_; }
  std::optional<std::string> effectiveDisplayPath() const;
  const std::optional<MediaPixelSize>& pixelSize() const noexcept { return pixelSize_; }
  const std::string& probePath() const noexcept { return probedPath_; }
  bool showsFailure() const noexcept { return failing_; }

 private:
  void rebuild();
  void ensureImageMetricsResolved();
  Task<void> loadThumbnail(std::string path);
  Task<void> loadDisplayPath(std::string path);
  Task<void> probeImagePixelSize(std::string probe);
  void decode(DecodedImageCache::Surface& into, const std::string& path, DecodeBox box, bool fade);
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void setFailing(bool failing);

  LocalImageViewServices services_;
  ZoomableMediaSurface& surface_;
  Gtk::Widget& failure_;
  Gtk::DrawingArea canvas_;
  std::string path_;
  Page page_;

  std::optional<std::string> thumbnailPath_;
  std::optional<std::string> displayPath_;
  std::string thumbnailRequestedFor_;
  std::string displayRequestedFor_;
  bool displayResolved_ = false;
  std::string probedPath_;
  std::optional<MediaPixelSize> pixelSize_;

  DecodedImageCache::Surface thumbnail_;
  std::string thumbnailDecoding_;
  DecodedImageCache::Surface picture_;
  std::string pictureDecoding_;
  bool pictureFailed_ = false;
  std::optional<std::chrono::steady_clock::time_point> fadeStart_;
  bool failing_ = false;
  guint tick_ = 0;

  Generation requests_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
