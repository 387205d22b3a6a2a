/*
 * Supplies the style sheet and the icons for controls that lie over media. The sheet is added to
 * the whole screen and takes effect on widgets that carry its style classes. Icons come from one
 * factory, which either paints a heart with cairo in the given colour or loads a themed image
 * whose colour is left to the style. The two parts share no state.
 */
#include "ui/components/media_overlay/media_overlay_style.hpp"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>

#include <string>

#include "ui/components/component_styles.hpp"

namespace lumarex::ui {
namespace {

// The `@lumarex_` colours are not defined in this sheet, so another sheet on the screen has to
// define them. The `#ff8a80` of the corner menu's danger entries repeats `kCornerMenuDangerColor`;
// change both together.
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
    const double s = std::min(w, h) * 0.84;
    // The path lives in a unit square, which is centred and then lowered by 4% of its side. A 100
    // by 100 area gives s = 84 and an origin 8 across and 11.36 down.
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
      // The width is in scaled units: at s = 84 the line is 8.4 pixels thick. Half of it falls
      // outside the path, in the margin left by the 0.84 factor.
      cr->set_line_width(0.1);
      cr->stroke();
    }
    return true;
  }

 private:
  bool filled_;
  Color color_;
};

}  // namespace

void ensureMediaOverlayStyles() {
  static bool installed = false;
  // The flag takes the call's result, so a failed attempt leaves it false and the next call tries
  // again.
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

std::unique_ptr<Gtk::Widget> makeOverlayIcon(std::string_view icon, int size, Color color) {
  if (icon == "heart-filled" || icon == "heart-outline") {
    auto heart = std::make_unique<HeartIcon>(icon == "heart-filled", size, color);
    heart->set_name(std::string(icon));
    heart->show();
    return heart;
  }
  auto image = std::make_unique<Gtk::Image>();
  image->set_from_icon_name(std::string(icon), Gtk::ICON_SIZE_BUTTON);
  // Overrides the button icon size passed above.
  image->set_pixel_size(size);
  image->show();
  return image;
}

}  // namespace lumarex::ui
