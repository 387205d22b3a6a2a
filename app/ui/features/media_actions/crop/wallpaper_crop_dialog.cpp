/*
 * Lets the user move and zoom a picture behind a frame of the screen's shape and returns the part
 * that shows. The frame holds the one viewport; drag, wheel, pinch and slider each derive a new
 * one from it and go through setViewport, which redraws and reports back so that the slider
 * follows. The viewport works in units of the given bounds, not of the preview's pixels, so it is
 * usable before the preview has been decoded.
 */
#include "ui/features/media_actions/crop/wallpaper_crop_dialog.hpp"

#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/task_scope.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/media_actions/crop/edit_dialog_parts.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/dialog_action_row.hpp"

namespace lumarex::ui {
namespace {

// A wheel notch as a scroll distance in logical pixels.
constexpr double kWheelStep = 100;

// Four quarter circles clockwise from the top right, joined by the straight lines cairo adds
// between arcs. The new sub-path keeps it from drawing a line from an earlier point to the first
// arc.
void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// The frame: the viewport's part of the picture at the screen's shape,
// centred in the room it is given.
class WallpaperFrame : public Gtk::DrawingArea {
 public:
  explicit WallpaperFrame(std::function<void()> changed) : changed_(std::move(changed)) {
    set_name("wallpaper-frame");
    set_hexpand(true);
    set_vexpand(true);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK | Gdk::SCROLL_MASK |
               Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK);
    drag_ = Gtk::GestureDrag::create(*this);
    drag_->signal_drag_begin().connect([this](double x, double y) {
      startZoom_ = viewport_.zoom();
      lastX_ = x;
      lastY_ = y;
      startX_ = x;
      startY_ = y;
    });
    // The gesture gives offsets from the start, and panTo expects positions. A start at 40 with
    // offsets 10 and 25 gives 50 and 65, which panTo turns into steps of 10 and 15.
    drag_->signal_drag_update().connect([this](double dx, double dy) { panTo(startX_ + dx, startY_ + dy); });
    pinch_ = Gtk::GestureZoom::create(*this);
    // The pinch scale is relative to the start of the gesture, so it multiplies the zoom
    // remembered here. From zoom 2, a scale of 1.5 gives 3 however many updates came between;
    // using the current zoom would compound them.
    pinch_->signal_begin().connect([this](GdkEventSequence*) { startZoom_ = viewport_.zoom(); });
    pinch_->signal_scale_changed().connect([this](double scale) {
      double x = 0, y = 0;
      if (!pinch_->get_bounding_box_center(x, y) || scale == 1.0) return;
      zoomAbout(startZoom_ * scale, x, y);
    });
    // Grouped gestures share the state of their touch sequences, so one of them claiming a touch
    // does not cancel the other.
    drag_->group(pinch_);
  }

  void setViewport(const WallpaperViewport& viewport) {
    // An equal viewport ends here without a redraw or a callback, for instance when a change has
    // no effect.
    if (viewport == viewport_) return;
    viewport_ = viewport;
    queue_draw();
    // Called after the new viewport is stored, because the listener reads it back through
    // viewport().
    if (changed_) changed_();
  }
  const WallpaperViewport& viewport() const { return viewport_; }
  void setPicture(Cairo::RefPtr<Cairo::ImageSurface> picture) {
    picture_ = std::move(picture);
    queue_draw();
  }

  // The frame's place in the area: the room shrunk to the aspect, centred.
  Gdk::Rectangle frameRect() const {
    const double roomWidth = get_allocated_width();
    const double roomHeight = get_allocated_height();
    // Tries the full width first and falls back to the full height. In a room of 800 x 400 with
    // aspect 0.5 the height would be 1600, so the frame becomes 200 x 400 at x 300, y 0.
    double width = roomWidth;
    double height = width / viewport_.aspect();
    if (height > roomHeight) {
      height = roomHeight;
      width = viewport_.aspect() * height;
    }
    return Gdk::Rectangle(int(std::lround((roomWidth - width) / 2)), int(std::lround((roomHeight - height) / 2)),
                          int(std::lround(width)), int(std::lround(height)));
  }

  // Widget pixels per picture unit: a frame 200 wide that shows 1000 units gives 0.2. An empty
  // view gives 1, which avoids a division by zero.
  double displayScale() const {
    const double viewWidth = viewport_.view().width;
    return viewWidth > 0 ? frameRect().get_width() / viewWidth : 1.0;
  }

  // The pointer's place as a fraction of the frame, 0 to 1 on each axis. With the frame at x 300
  // and 200 wide, x 350 gives 0.25; a pointer beside the frame counts as being on its nearest
  // edge.
  FramePoint focusAt(double x, double y) const {
    const Gdk::Rectangle frame = frameRect();
    if (frame.get_width() <= 0 || frame.get_height() <= 0) return {};
    return {std::clamp((x - frame.get_x()) / frame.get_width(), 0.0, 1.0),
            std::clamp((y - frame.get_y()) / frame.get_height(), 0.0, 1.0)};
  }

  void zoomAbout(double zoom, double x, double y) { setViewport(viewport_.zoomedTo(zoom, focusAt(x, y))); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const Gdk::Rectangle frame = frameRect();
    const double scale = displayScale();
    const CropRect view = viewport_.view();
    cr->save();
    roundedRect(cr, frame.get_x(), frame.get_y(), frame.get_width(), frame.get_height(), 4);
    // Limits the background and the picture to the rounded frame. The restore below lifts the clip
    // again before the border is stroked, which would otherwise lose its outer part.
    cr->clip();
    setSourceColor(cr, Color(0xFF000000));
    cr->paint();
    if (picture_) {
      const CropBounds bounds = viewport_.bounds();
      // Puts the view's top left corner on the frame's. This must precede the scaling, since the
      // offset is in widget pixels.
      cr->translate(frame.get_x() - view.left * scale, frame.get_y() - view.top * scale);
      // Converts preview pixels to widget pixels by way of the bounds, since the preview may be
      // smaller than the picture. Bounds 4096 wide, a preview of 2048 and scale 0.2 give a factor
      // of 0.4.
      cr->scale(bounds.width * scale / picture_->get_width(), bounds.height * scale / picture_->get_height());
      cr->set_source(picture_, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
      cr->paint();
    }
    cr->restore();
    setSourceColor(cr, themeColor(*this, "lumarex_divider", Color(0x1F000000)));
    cr->set_line_width(1);
    roundedRect(cr, frame.get_x() + 0.5, frame.get_y() + 0.5, frame.get_width() - 1, frame.get_height() - 1, 4);
    cr->stroke();
    return true;
  }

  bool on_scroll_event(GdkEventScroll* event) override {
    double dy = 0;
    if (event->direction == GDK_SCROLL_SMOOTH) {
      // Smooth devices send parts of a notch: a delta of 0.5 becomes 50.
      dy = event->delta_y * kWheelStep;
    } else if (event->direction == GDK_SCROLL_UP) {
      dy = -kWheelStep;
    } else if (event->direction == GDK_SCROLL_DOWN) {
      dy = kWheelStep;
    }
    // Without vertical movement, as in a sideways scroll, the event is left for other widgets.
    if (dy == 0) return false;
    zoomAbout(WallpaperViewport::zoomAfterScroll(viewport_.zoom(), dy), event->x, event->y);
    return true;
  }

 private:
  void panTo(double x, double y) {
    const double dx = x - lastX_;
    const double dy = y - lastY_;
    lastX_ = x;
    lastY_ = y;
    const double scale = displayScale();
    if (!(scale > 0)) return;
    // Negated because the picture follows the pointer while the view moves the other way: 20 px to
    // the right at scale 0.2 shifts the view 100 units to the left.
    setViewport(viewport_.pannedBy(-dx / scale, -dy / scale));
  }

  WallpaperViewport viewport_;
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  std::function<void()> changed_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  double startZoom_ = 1;
  double startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
};

class WallpaperCropView : public Gtk::Box {
 public:
  WallpaperCropView(LocaleScope& scope, CropBounds bounds, std::string bytes, int screenHeight, int screenWidth,
                    std::function<void(RouteResult)> close)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), scope_(scope), frame_([this] { syncSlider(); }) {
    set_name("wallpaper-crop-dialog");
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
    // This already calls syncSlider, which returns at once because slider_ is still null.
    frame_.setViewport(WallpaperViewport::cover(bounds, screenHeight, screenWidth));

    auto* title = Gtk::manage(new Gtk::Label());
    title->set_xalign(0);
    title->get_style_context()->add_class(textRoleClass("titleLarge"));
    title->get_style_context()->add_class(css_class::dialogTitle);
    bindLabel(scope, *title, [texts] { return texts().wallpaperCropTitle(); });
    pack_start(*title, false, false);
    auto* hint = makeHintLabel("wallpaper-crop-hint");
    hint->set_max_width_chars(80);
    bindLabel(scope, *hint, [texts] { return texts().wallpaperCropHint(); });
    pack_start(*hint, false, false);
    bindAccessibleName(scope, frame_, [texts] { return texts().wallpaperCropTitle(); });
    pack_start(frame_, true, true);

    const WallpaperViewport& viewport = frame_.viewport();
    // Without room to zoom there is no slider, and slider_ stays null for good, which syncSlider
    // has to allow for.
    if (viewport.canZoom()) {
      auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      auto* out = Gtk::manage(new Gtk::Image());
      out->set_from_icon_name("zoom-out-symbolic", Gtk::ICON_SIZE_MENU);
      auto* in = Gtk::manage(new Gtk::Image());
      in->set_from_icon_name("zoom-in-symbolic", Gtk::ICON_SIZE_MENU);
      slider_ = Gtk::manage(new Gtk::Scale(Gtk::ORIENTATION_HORIZONTAL));
      slider_->set_name("wallpaper-zoom-slider");
      slider_->set_range(1, viewport.maxZoom());
      slider_->set_increments(0.05, 0.25);
      slider_->set_draw_value(false);
      // Set before the handler is connected, so building the slider does not change the viewport.
      slider_->set_value(1);
      slider_->signal_value_changed().connect([this] {
        // Skips values that syncSlider wrote. They came from the viewport, and sending them back
        // would zoom again without the pointer's focus.
        if (syncing_) return;
        frame_.setViewport(frame_.viewport().zoomedTo(slider_->get_value()));
      });
      row->pack_start(*out, false, false);
      row->pack_start(*slider_, true, true);
      row->pack_start(*in, false, false);
      pack_start(*row, false, false);
    }

    auto* cancel = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary, [close] { close({}); }));
    cancel->set_name("wallpaper-cancel");
    auto* apply = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().setAsWallpaperAction(); }, BaseButtonTone::primary,
        [this, close] { close(RouteResult(frame_.viewport().toChoice())); }));
    apply->set_name("wallpaper-apply");
    auto* actions = Gtk::manage(new DialogActionRow(12));
    actions->add(*cancel);
    actions->add(*apply);
    pack_start(*actions, false, false);

    scope.signal_changed().connect(sigc::mem_fun(*this, &WallpaperCropView::syncSlider));
    // Run once more now that the slider exists, since the first call came too early to give it a
    // zoom value or accessible texts.
    syncSlider();
    show_all();
    // Started last, when the frame is ready to take the picture; until then it shows black. The
    // bytes are moved, so they must not be used after this.
    tasks_.start(loadEditPreview(std::move(bytes), [this](auto picture) { frame_.setPicture(picture); }),
                 "Edit preview decode failed");
  }

 private:
  // The slider shows the zoom, and reads it out as "Zoom 150%".
  void syncSlider() {
    if (slider_ == nullptr) return;
    const double zoom = frame_.viewport().zoom();
    // set_value emits its signal before it returns, so the flag has to be up around the call and
    // down again before the user's next move.
    syncing_ = true;
    slider_->set_value(zoom);
    syncing_ = false;
    const auto& texts = catalogueOf(scope_);
    if (auto accessible = slider_->get_accessible()) {
      accessible->set_name(texts.wallpaperZoomLabel());
      // Rounded to a whole percentage: zoom 1.496 is read out as 150%.
      accessible->set_description(texts.wallpaperZoomLabel() + " " + std::to_string(std::lround(zoom * 100)) + "%");
    }
  }

  LocaleScope& scope_;
  WallpaperFrame frame_;
  Gtk::Scale* slider_ = nullptr;
  bool syncing_ = false;
  // Declared last and so destroyed first, while the frame that the preview callback writes to
  // still exists.
  TaskScope tasks_;
};

}  // namespace

Task<std::optional<WallpaperCropChoice>> WallpaperCropDialog::show(NavigatorKey key, CropBounds bounds,
                                                                   std::string bytes, int screenHeight,
                                                                   int screenWidth) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    Route* self = &route;
    auto close = [navigator, self](RouteResult value) {
      // Guards against a route that has been removed already, because removeRoute takes it by
      // reference.
      if (navigator->contains(self)) navigator->removeRoute(*self, std::move(value));
    };
    // The bytes are copied here, as the captures of a non-mutable lambda are const; the view then
    // moves its own copy into the decoding task.
    auto view = std::make_unique<WallpaperCropView>(navigator->root().localeScope(), bounds, bytes, screenHeight,
                                                    screenWidth, close);
    // The view is the dialog itself, with no BaseDialog around it, so it gets its frame, margins
    // and size here. The call also installs the shared style sheets.
    styleLargeEditDialog(*view, *navigator);
    return view;
  });
  // Apply wraps the result of toChoice, and Cancel passes an empty result.
  co_return resultAs<WallpaperCropChoice>(result);
}

}  // namespace lumarex::ui
