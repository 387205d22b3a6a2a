#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "ui/features/media_overlay/media_overlay_entries.hpp"
#include "ui/features/media_overlay/media_overlay_style.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/glass_panel.hpp"

namespace lumarex::ui {

struct MediaOverlayActionBarProps {
  MediaOverlayFlags flags;
  std::function<void()> onShare;
  std::function<void()> onToggleSlideshow;
  std::function<void()> onMenuOpened;
  std::function<void()> onMenuCanceled;
  std::function<void(MediaOverflowAction)> onOverflowSelected;
  std::function<void()> onShowInfo;
  std::function<void()> onToggleFavorite;
  std::optional<std::string> positionLabel;
  // The colour of the icons and texts when the bar floats over paper rather
  // than over a picture; white when none.
  std::optional<Color> ink;
};

// The viewer's bottom row of icon buttons in a glass capsule: share,
// slideshow, the file actions menu, info, favourite and the position. The
// menu opens in the app root's menu layer.
class MediaOverlayActionBar : public Gtk::Box {
 public:
  MediaOverlayActionBar(LocaleScope& scope, MediaOverlayActionBarProps props);
  ~MediaOverlayActionBar() override;

  void update(MediaOverlayActionBarProps props);
  bool menuOpen() const { return menuOpen_; }
  void closeMenu();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void rebuild();
  void openMenu();
  Gtk::Button& addButton(const char* name, std::string_view icon, std::string tooltip, std::function<void()> action,
                         Color color = Color(0xFFFFFFFF));

  LocaleScope& scope_;
  MediaOverlayActionBarProps props_;
  Gtk::Box row_;
  GlassPanel glass_;
  Glib::RefPtr<Gtk::CssProvider> tint_;
  // The props' ink for the bar's own icons, texts and divider; null for white.
  Glib::RefPtr<Gtk::CssProvider> ink_;
  void applyInk(Gtk::Widget& widget);
  GlassCapsuleShadow shadow_;
  Gtk::Button* menuButton_ = nullptr;
  bool menuOpen_ = false;
  Gtk::Widget* menu_ = nullptr;
  LifeGuard life_;
};

}  // namespace lumarex::ui
