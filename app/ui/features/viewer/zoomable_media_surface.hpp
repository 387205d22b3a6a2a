#pragma once

#include <gtkmm/widget.h>

#include <optional>
#include <string>

#include "media/image/media_pixel_size.hpp"
#include "screen_logic/viewer/zoom_surface_model.hpp"

namespace lumarex::ui {

// The viewer's callbacks for one page, passed through to its zoom surface.
using ZoomablePageCallbacks = ZoomSurfaceCallbacks;

// What a viewer page's zoom surface is handed for one item.
struct ZoomableSurfaceContent {
  // The layered picture; owned by the view that hands it.
  Gtk::Widget* child = nullptr;
  double aspectRatio = 0;
  // As the image header states it; the surface works without one.
  std::optional<MediaPixelSize> pixelSize;
  std::string path;
  // Turning from true to false resets the zoom and the dismiss offset.
  bool layoutActive = false;
  const ZoomablePageCallbacks* callbacks = nullptr;
  ZoomCarryPredictor* carryPredictor = nullptr;
};

// The zoom, pan and pull-down-dismiss surface of one viewer page, which the
// viewer implements.
class ZoomableMediaSurface {
 public:
  virtual ~ZoomableMediaSurface() = default;
  // Called again whenever any part of the content changes.
  virtual void present(const ZoomableSurfaceContent& content) = 0;
};

}  // namespace lumarex::ui
