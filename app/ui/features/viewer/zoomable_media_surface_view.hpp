#pragma once

#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>

#include "screen_logic/viewer/zoom_gesture_adapter.hpp"
#include "screen_logic/viewer/zoom_surface_model.hpp"

namespace lumarex::ui {

// What a viewer page shows inside its zoom surface. The surface sets up the
// zoom and the pull-down offset on `cr`; the content draws itself fitted
// whole and centred into a `width` × `height` page, as if unzoomed.
class ZoomableDrawable {
 public:
  virtual ~ZoomableDrawable() = default;
  virtual void drawContent(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) = 0;
  // The zoom, the pan or the page size moved (on every frame of an
  // animation too).
  virtual void viewChanged() {}
};

// One canvas for a viewer page: draws its content under the zoom and the
// pull-down offset (which move only the drawing, never the layout) and turns
// the pointer, touch, wheel and trackpad events of its window into the
// surface's gestures.
class ZoomableMediaSurfaceView : public Gtk::DrawingArea {
 public:
  explicit ZoomableMediaSurfaceView(ZoomableDrawable& content, ZoomSurfaceCallbacks callbacks = {},
                                    ZoomCarryPredictor* carryPredictor = nullptr);
  ~ZoomableMediaSurfaceView() override;

  // A new `contentKey` resets the zoom; the surface is read out as
  // `accessibleName`, by default the key's file name.
  void setContent(double aspectRatio, std::optional<ViewerSize> pixelSize, const std::string& contentKey,
                  const std::string& accessibleName = {});
  void setCurrent(bool current);
  void setCallbacks(ZoomSurfaceCallbacks callbacks);
  void setCarryPredictor(ZoomCarryPredictor* predictor);

  const ZoomSurfaceModel& model() const noexcept { return model_; }
  // The content's rectangle on screen at the current zoom and offset.
  ViewerRect contentOnScreen() const;
  // Where a rectangle the content draws (unzoomed page coordinates) is on
  // screen, as the drawing's zoom and offset place it.
  ViewerRect toScreen(const ViewerRect& content) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_event(GdkEvent* event) override;

 private:
  void afterInput();
  void ensureTicking();

  ZoomableDrawable& content_;
  ZoomSurfaceModel model_;
  ZoomGestureAdapter adapter_;
  guint tick_ = 0;
};

}  // namespace lumarex::ui
