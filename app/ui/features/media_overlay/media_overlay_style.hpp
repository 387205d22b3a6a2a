#pragma once

#include <cairomm/surface.h>
#include <gtkmm/widget.h>

#include <memory>
#include <string_view>

#include "themes/color.hpp"
#include "ui/widgets/glass_panel.hpp"

namespace lumarex::ui {

// The pink of a favourite's heart.
inline constexpr Color kFavoriteHeartColor{0xFFFF6B8A};
// The corner menu's delete entry, readable on its dark glass.
inline constexpr Color kCornerMenuDangerColor{0xFFFF8A80};

// Installs the chrome's style sheet on the screen (once).
void ensureMediaOverlayStyles();

// An icon of the chrome: `icon` is a theme icon name, or "heart-filled" /
// "heart-outline" for the favourite heart, which the icon theme lacks.
// `color` tints the heart; theme icons take their colour from the style.
std::unique_ptr<Gtk::Widget> makeOverlayIcon(std::string_view icon, int size, Color color = Color(0xFFFFFFFF));

// The drop shadow of a glass capsule laid in `owner`, drawn by the owner
// from a surface the toolkit renders once per capsule size and scale: left to
// the capsule, the toolkit blurs it anew on every draw. The capsule's own
// shadow is turned off by the tint its owner gives it (`kNoGlassShadow`).
class GlassCapsuleShadow {
 public:
  explicit GlassCapsuleShadow(GlassPanelOptions options) : options_(options) {}

  // From the owner's size_allocate, after the base's: the shadow's reach
  // joins the owner's clip.
  void extendClip(Gtk::Widget& owner, const Gtk::Widget& capsule) const;
  // From the owner's draw, before its children.
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& owner, const Gtk::Widget& capsule);

 private:
  GlassPanelOptions options_;
  Cairo::RefPtr<Cairo::ImageSurface> surface_;
  int width_ = 0;
  int height_ = 0;
  int scale_ = 0;
};

// Part of a capsule's tint that leaves its shadow to `GlassCapsuleShadow`.
inline constexpr char kNoGlassShadow[] = " box-shadow: none;";

}  // namespace lumarex::ui
