#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/viewer/sharp_region.hpp"
#include "ui/features/viewer/media_viewer_placeholder_painting.hpp"
#include "ui/features/viewer/zoomable_media_surface.hpp"
#include "ui/features/viewer/zoomable_media_surface_view.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {

// One page of the full-screen viewer: the viewer placeholder, the thumbnail
// (the picture source's first picture) fitted into the page, and above it
// the full picture (or the display proxy of a HEIF or RAW file) decoded
// within the decode limit and faded in; the failure view when there is
// nothing to show. Learns the picture's pixel size from its header and hands
// everything to the page's zoom surface.
class ZoomableLocalFileImage : public Gtk::Overlay, private ZoomableDrawable {
 public:
  struct Page {
    double aspectRatio = 0;
    // The item's modification time: a file rewritten in place under the
    // same path is decoded again.
    std::int64_t modifiedTime = 0;
    bool layoutActive = false;
    const ZoomablePageCallbacks* callbacks = nullptr;
    ZoomCarryPredictor* carryPredictor = nullptr;
    // The screen's larger side in logical pixels and its device pixel ratio.
    double screenWidth = 1920;
    double screenHeight = 1080;
    double devicePixelRatio = 1;
    // The viewer's shared placeholder; without one the page draws its own.
    MediaViewerPlaceholderPainting* placeholder = nullptr;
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
  // The display image has been decoded and is drawn.
  bool hasPicture() const noexcept { return static_cast<bool>(picture_); }
  // The box the display image is decoded into: the page in device pixels.
  DecodeBox displayBox() const noexcept { return displayBox_; }
  // The part of the picture drawn sharp over the zoomed display image.
  std::optional<SharpRegionRequest> sharpRegion() const;
  // The view has come to rest and what it shows is final: no animation,
  // no region waiting to be asked for or being decoded.
  bool settled() const;
  // The canvas that draws the layers and takes the input.
  ZoomableMediaSurfaceView& canvas() noexcept { return canvas_; }

 private:
  void rebuild();
  void ensureImageMetricsResolved();
  Task<void> loadThumbnail(std::string path);
  Task<void> loadDisplayPath(std::string path);
  Task<void> probeImagePixelSize(std::string probe);
  // The display image: the previous one stays on screen while the next one
  // decodes.
  void decodePicture(const std::string& path, DecodeBox box);
  Task<void> loadPicture(std::string path, DecodeBox box, std::string request);
  void drawContent(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) override;
  void presentToCanvas();
  void setFailing(bool failing);
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void updateDisplayBox(int width, int height, double scale);
  void viewChanged() override;
  void scheduleSharpRegion();
  void requestSharpRegion();
  std::optional<SharpRegionRequest> regionForView(const ZoomableMediaSurfaceTransform& transform) const;
  void showSharpRegion(const std::optional<SharpRegionRequest>& request);
  void dropSharpRegion();
  Task<void> decodeSharpRegion(std::string path, SharpRegionRequest request, std::string key);
  std::string sharpKey() const;
  void paintSharpRegion(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);

  LocalImageViewServices services_;
  ZoomableMediaSurface& surface_;
  Gtk::Widget& failure_;
  // Draws the layers under the page's zoom and pull-down.
  ZoomableMediaSurfaceView canvas_{*this};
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
  DecodedImageCache::Surface picture_;
  std::string pictureDecoding_;
  // The requests in flight, which stop when they go.
  Task<void> thumbnailLoad_;
  Task<void> displayLoad_;
  Task<void> pictureLoad_;
  bool pictureFailed_ = false;
  std::optional<std::chrono::steady_clock::time_point> fadeStart_;
  bool failing_ = false;
  guint tick_ = 0;

  DecodeBox displayBox_;

  // The sharp region shown (for the file and version in `key`) and the one
  // being decoded; a newer view drops the one being decoded.
  struct SharpRegion {
    DecodedImageCache::Surface surface;
    SharpRegionRequest request;
    ViewerSize pixelSize;
    std::string key;
  };
  std::optional<SharpRegion> sharp_;
  std::optional<SharpRegionRequest> sharpPending_;
  struct ViewState {
    ZoomableMediaSurfaceTransform transform;
    int width = 0;
    int height = 0;
    bool operator==(const ViewState&) const = default;
  };
  ViewState lastView_;
  sigc::connection sharpTimer_;
  Generation regions_;

  Generation requests_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
