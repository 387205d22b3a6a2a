#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturedrag.h>

#include <functional>
#include <optional>

#include "screen_logic/crop/crop_overlay_geometry.hpp"
#include "screen_logic/crop/crop_rect.hpp"

namespace lumarex::ui {

// The picture fitted into the area with the crop rectangle over it; a drag
// near a corner resizes the rectangle, a drag inside it moves it. The
// rectangle is the owner's: every change goes out through `onChanged` and
// comes back through setRect, so the overlay never keeps one of its own.
class CropOverlay : public Gtk::DrawingArea {
 public:
  using Picture = Cairo::RefPtr<Cairo::ImageSurface>;

  CropOverlay(Picture picture, CropBounds bounds, CropRect rect, std::function<void(CropRect)> onChanged,
              std::optional<double> lockedRatio);

  void setRect(CropRect rect);
  void setLockedRatio(std::optional<double> ratio) { lockedRatio_ = ratio; }
  void setPicture(Picture picture);

  const CropRect& rect() const { return rect_; }
  bool hasPicture() const { return bool(picture_); }
  // Where the picture lies in the area for its current size.
  CropOverlayLayout layout() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void onDragBegin(double x, double y);
  void onDragUpdate(double offsetX, double offsetY);
  void onDragEnd();
  void rescale();

  Picture picture_;
  // The picture at its fitted size, made again only when that size changes.
  Picture fitted_;
  CropBounds bounds_;
  CropRect rect_;
  std::function<void(CropRect)> onChanged_;
  std::optional<double> lockedRatio_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  CropGrab grab_;
  double lastOffsetX_ = 0;
  double lastOffsetY_ = 0;
};

}  // namespace lumarex::ui
