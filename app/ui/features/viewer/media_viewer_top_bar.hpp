#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "ui/features/media_overlay/media_overlay_entries.hpp"
#include "ui/features/media_overlay/media_overlay_top_bar.hpp"

namespace lumarex::ui {

// The entries of the viewer's top-bar menu, in menu order.
enum class MediaViewerTopMenuAction { showInfo, rotateOrFlip, crop, resize, setAsWallpaper, manageTags, setCoverImage };

// What decides the menu's entries for the shown item.
struct MediaViewerTopMenuFacts {
  bool isImage = true;
  bool mayChangeTheFile = true;
  bool wallpaperAvailable = false;
  bool openedFromOutside = false;
  bool isAlbumCover = false;
};

struct MediaViewerTopMenuEntry {
  MediaViewerTopMenuAction action;
  CatalogueText text = nullptr;
  bool operator==(const MediaViewerTopMenuEntry&) const = default;
};

std::vector<MediaViewerTopMenuEntry> topMenuEntries(const MediaViewerTopMenuFacts& facts);
std::string_view actionName(MediaViewerTopMenuAction action);

struct MediaViewerTopBarProps {
  std::string title;
  std::string subtitle;
  double horizontalPadding = 24;
  MediaViewerTopMenuFacts menu;
  std::function<void()> onBack;
  std::function<void()> onMenuOpened;
  std::function<void()> onMenuDismissed;
  std::function<void(MediaViewerTopMenuAction)> onSelected;
};

// The viewer's top bar: the overlay top bar with the file's name, the
// subtitle and a menu button whose menu opens in the root's menu layer.
class MediaViewerTopBar : public MediaOverlayTopBar {
 public:
  MediaViewerTopBar(LocaleScope& scope, MediaViewerTopBarProps props);
  ~MediaViewerTopBar() override;

  void update(MediaViewerTopBarProps props);
  bool menuOpen() const { return menuOpen_; }
  void closeMenu();

 private:
  void openMenu();
  static MediaOverlayTopBarProps overlayProps(const MediaViewerTopBarProps& props, Gtk::Widget* menu,
                                              std::function<void()> onBack);

  LocaleScope& scope_;
  MediaViewerTopBarProps props_;
  std::unique_ptr<Gtk::Button> menuButton_;
  bool menuOpen_ = false;
  Gtk::Widget* menu_ = nullptr;
  LifeGuard life_;
};

}  // namespace lumarex::ui
