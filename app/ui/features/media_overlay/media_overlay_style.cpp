/*
 * Supplies the look of the media overlay: a style sheet for the screen, the icons and the shadows
 * of the glass capsules. GTK renders a shadow off screen once, and later draws only composite the
 * cached surface. Long capsules at scale 1 are assembled from a short one shared between
 * instances; the others use a surface kept in their own GlassCapsuleShadow. Clip extension,
 * rendering and painting all rely on the same reach, so it has to stay one constant.
 */
#include "ui/features/media_overlay/media_overlay_style.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>

#include <map>
#include <string>
#include <tuple>

#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// Where two rules of equal weight match a widget, the later one wins, so the order of the blocks
// matters. The danger rules carry an extra class and therefore win over the plain button rules.
// The corner menu's danger colour is the same value as kCornerMenuDangerColor and has to change
// with it.
constexpr char kSheet[] = R"(
.media-overlay button { color: #ffffff; background: none; border: none; box-shadow: none; padding: 6px;
  min-width: 28px; min-height: 28px; border-radius: 999px; }
.media-overlay button:hover { background-color: alpha(white, 0.12); }
.media-overlay image, .media-overlay label { color: #ffffff; }
.media-overlay-title { font-size: 20px; font-weight: bold; }
.media-overlay-subtitle { color: alpha(white, 0.74); }
.media-overlay-strong { font-weight: bold; }
.media-overlay-divider { background-color: alpha(white, 0.4); min-width: 1px; }
.media-overlay-menu { background-color: @lumarex_surface; border-radius: 4px;
  box-shadow: 0 6px 18px alpha(black, 0.28); padding: 4px 0; }
.media-overlay-menu button { color: @lumarex_on_surface; background: none; border: none; box-shadow: none;
  border-radius: 0; min-height: 40px; padding: 4px 16px; }
.media-overlay-menu button:hover { background-color: alpha(@lumarex_on_surface, 0.08); }
.media-overlay-menu button label, .media-overlay-menu button image { color: @lumarex_on_surface; }
.media-overlay-menu button.danger label, .media-overlay-menu button.danger image { color: @lumarex_error; }
.media-corner-menu button { background: none; border: none; box-shadow: none; border-radius: 0;
  min-height: 28px; padding: 8px 14px; }
.media-corner-menu button:hover { background-color: alpha(white, 0.1); }
.media-corner-menu button label, .media-corner-menu button image { color: #ffffff; font-size: 16px; }
.media-corner-menu button.danger label, .media-corner-menu button.danger image { color: #ff8a80; }
.media-corner-menu-divider { background-color: alpha(white, 0.08); min-height: 1px; margin: 4px 0; }
)";

// The favourite heart, filled or outlined, drawn in its own colour.
class HeartIcon : public Gtk::DrawingArea {
 public:
  HeartIcon(bool filled, int size, Color color) : filled_(filled), color_(color) { set_size_request(size, size); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    // The heart is drawn in a unit square scaled to 84% of the shorter side, which leaves a margin
    // for the outline: at 24 pixels the square is 20.16 wide with 1.92 free on each side. The path
    // spans 0.02 to 0.92 vertically, so the shift of 0.04 brings its middle from 0.47 to 0.51.
    const double s = std::min(w, h) * 0.84;
    cr->translate((w - s) / 2, (h - s) / 2 + s * 0.04);
    cr->scale(s, s);
    cr->move_to(0.5, 0.92);
    cr->curve_to(0.2, 0.7, 0.0, 0.5, 0.0, 0.3);
    cr->curve_to(0.0, 0.12, 0.14, 0.02, 0.28, 0.02);
    cr->curve_to(0.38, 0.02, 0.46, 0.08, 0.5, 0.16);
    cr->curve_to(0.54, 0.08, 0.62, 0.02, 0.72, 0.02);
    cr->curve_to(0.86, 0.02, 1.0, 0.12, 1.0, 0.3);
    cr->curve_to(1.0, 0.5, 0.8, 0.7, 0.5, 0.92);
    cr->close_path();
    cr->set_source_rgba(color_.red() / 255.0, color_.green() / 255.0, color_.blue() / 255.0, color_.opacity());
    if (filled_) {
      cr->fill();
    } else {
      // The scale is still in force, so the width is a share of the heart's size: about 2 pixels
      // for a 24 pixel icon.
      cr->set_line_width(0.1);
      cr->stroke();
    }
    return true;
  }

 private:
  bool filled_;
  Color color_;
};

// How far a capsule's drop shadow reaches past it, generously.
constexpr int kShadowReach = 96;

// The drop shadow alone of a capsule of `width` × `height`, drawn by the
// toolkit on a surface `kShadowReach` larger on every side: a throwaway
// capsule without its fill and border, off screen.
Cairo::RefPtr<Cairo::ImageSurface> renderCapsuleShadow(const GlassPanelOptions& options, int width, int height,
                                                       int scale) {
  Gtk::OffscreenWindow window;
  Gtk::Label empty;
  GlassPanel panel(empty, options);
  // The higher priority lets these rules win over application style sheets. The border is made
  // transparent instead of removed, so the panel keeps its shape and the shadow its outline.
  auto bare = Gtk::CssProvider::create();
  bare->load_from_data(".lumarex-glass-panel { background: none; border-color: transparent; }");
  panel.get_style_context()->add_provider(bare, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 4);
  panel.set_size_request(width, height);
  window.add(panel);
  window.show_all();
  // Allocates the panel at once; without an allocation there would be nothing to draw, and no main
  // loop runs in between.
  window.check_resize();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, (width + 2 * kShadowReach) * scale,
                                             (height + 2 * kShadowReach) * scale);
  // The surface is sized in device pixels but drawn in logical ones: 200 × 40 at scale 2 makes 784
  // × 464 pixels.
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  cr->translate(kShadowReach, kShadowReach);
  gtk_widget_draw(GTK_WIDGET(panel.gobj()), cr->cobj());
  window.remove();
  return surface;
}

}  // namespace

void GlassCapsuleShadow::extendClip(Gtk::Widget& owner, const Gtk::Widget& capsule) const {
  Gtk::Allocation reach = capsule.get_allocation();
  reach.set_x(reach.get_x() - kShadowReach);
  reach.set_y(reach.get_y() - kShadowReach);
  reach.set_width(reach.get_width() + 2 * kShadowReach);
  reach.set_height(reach.get_height() + 2 * kShadowReach);
  // Joining keeps whatever the clip already covered. A capsule at 10, 20 of 200 × 40 adds the area
  // from -86, -76 of 392 × 232.
  Gtk::Allocation clip = owner.get_clip();
  clip.join(reach);
  owner.set_clip(clip);
}

void GlassCapsuleShadow::paint(const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& owner,
                               const Gtk::Widget& capsule) {
  const Gtk::Allocation own = owner.get_allocation();
  const Gtk::Allocation glass = capsule.get_allocation();
  const int scale = owner.get_scale_factor();
  const int width = glass.get_width();
  const int height = glass.get_height();
  if (width <= 0 || height <= 0 || !capsule.get_visible()) return;
  // Allocations share one coordinate space, while the owner draws from its own corner, hence the
  // subtraction.
  const double x = glass.get_x() - own.get_x();
  const double y = glass.get_y() - own.get_y();

  // Away from its rounded ends the shadow is the same in every column: a
  // long capsule is drawn from the shadow of a short one of its height, its
  // middle column stretched. That short one is shared by all capsules alike.
  const int half = height / 2 + kShadowReach;
  // For a height of 40, half is 116 and the short capsule 233 wide, so this path starts at a width
  // of 235, where the middle strip is still 2 wide. Other scales take the exact-size path below,
  // since the copied column is a single device pixel.
  if (scale == 1 && width > 2 * half + 2) {
    static std::map<std::tuple<double, int, int>, Cairo::RefPtr<Cairo::ImageSurface>> shared;
    // Keyed by radius, border width and height, not by the capsule's width. Entries stay for the
    // life of the process.
    auto& base = shared[{options_.radius, options_.borderWidth, height}];
    if (!base) base = renderCapsuleShadow(options_, 2 * half + 1, height, 1);
    const double top = y - kShadowReach;
    const double tall = height + 2 * kShadowReach;
    // Each part under its own clip, inside the clip the caller set (a
    // transition's growing window, say): never reset it.
    // The left end with the middle column, then the right end.
    cr->save();
    // At a width of 300 and half 116 the left part ends at x + 117, the middle runs to x + 184 and
    // the right part begins there. The strips must neither overlap nor leave a gap, as the shadow
    // is translucent and a doubled column would show darker.
    cr->rectangle(x - kShadowReach, top, kShadowReach + half + 1, tall);
    cr->clip();
    cr->set_source(base, x - kShadowReach, top);
    cr->paint();
    cr->restore();
    cr->save();
    cr->rectangle(x + width - half, top, half + kShadowReach, tall);
    cr->clip();
    // Shifts the short capsule so that its right edge falls on the real one's.
    cr->set_source(base, x + width - (2 * half + 1) - kShadowReach, top);
    cr->paint();
    cr->restore();
    // The middle column, stretched between them.
    auto column = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1, base->get_height());
    {
      auto copy = Cairo::Context::create(column);
      // Picks the centre column, index 212 when half is 116.
      copy->set_source(base, -(kShadowReach + half), 0);
      copy->paint();
    }
    cr->save();
    cr->rectangle(x + half + 1, top, width - 2 * half - 1, tall);
    cr->clip();
    auto pattern = Cairo::SurfacePattern::create(column);
    // Padding repeats the single column across the whole strip; without it everything past the
    // first pixel would be transparent.
    pattern->set_extend(Cairo::EXTEND_PAD);
    pattern->set_filter(Cairo::FILTER_NEAREST);
    Cairo::Matrix matrix = Cairo::translation_matrix(-(x + half), -top);
    pattern->set_matrix(matrix);
    cr->set_source(pattern);
    cr->paint();
    cr->restore();
    return;
  }

  // The options never change after construction, so size and scale alone decide whether the
  // surface can be reused. Only the latest size is kept, so each step of a resize renders again.
  if (!surface_ || width_ != width || height_ != height || scale_ != scale) {
    surface_ = renderCapsuleShadow(options_, width, height, scale);
    width_ = width;
    height_ = height;
    scale_ = scale;
  }
  cr->save();
  cr->set_source(surface_, x - kShadowReach, y - kShadowReach);
  cr->paint();
  cr->restore();
}

void ensureMediaOverlayStyles() {
  static bool installed = false;
  // The result is stored, so a call that returns false is tried again next time.
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

std::unique_ptr<Gtk::Widget> makeOverlayIcon(std::string_view icon, int size, Color color) {
  // Both heart names must be caught here, before the theme lookup, which would ignore the colour.
  if (icon == "heart-filled" || icon == "heart-outline") {
    auto heart = std::make_unique<HeartIcon>(icon == "heart-filled", size, color);
    heart->set_name(std::string(icon));
    heart->show();
    return heart;
  }
  auto image = std::make_unique<Gtk::Image>();
  image->set_from_icon_name(std::string(icon), Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the icon size given above.
  image->set_pixel_size(size);
  image->show();
  return image;
}

}  // namespace lumarex::ui
