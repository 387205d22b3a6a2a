#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <functional>

#include "core/generation.hpp"
#include "ui/features/media_overlay/media_overlay_entries.hpp"
#include "ui/features/media_overlay/media_overlay_style.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/glass_panel.hpp"

namespace lumarex::ui {

// Whether the corner menu is open; owned by the host so it can close the
// menu (before moving to another item, say).
class MediaOverlayCornerMenu;
class MediaOverlayMenuController {
 public:
  MediaOverlayMenuController() = default;
  ~MediaOverlayMenuController();
  MediaOverlayMenuController(const MediaOverlayMenuController&) = delete;
  MediaOverlayMenuController& operator=(const MediaOverlayMenuController&) = delete;

  bool isOpen() const;
  void close();

 private:
  friend class MediaOverlayCornerMenu;
  // The menu this controls, while both live.
  MediaOverlayCornerMenu* menu_ = nullptr;
};

struct MediaOverlayCornerMenuProps {
  std::function<void(MediaCornerMenuAction)> onSelected;
  std::function<void()> onOpen;
  std::function<void()> onClose;
  MediaOverlayFlags flags;
  MediaOverlayMenuController* controller = nullptr;
};

// The "File actions" button of the position pill and its menu: a dark
// glass panel of entries below the button (above it when there is no room),
// scrolling within the limits computed at each opening. A press outside
// the open menu only closes it.
class MediaOverlayCornerMenu : public Gtk::Button {
 public:
  MediaOverlayCornerMenu(LocaleScope& scope, MediaOverlayCornerMenuProps props);
  ~MediaOverlayCornerMenu() override;

  void update(MediaOverlayCornerMenuProps props);
  const CornerMenuLimits& limits() const { return limits_; }
  bool isOpen() const { return open_; }
  void close();

 private:
  friend class MediaOverlayMenuController;
  void bindController(MediaOverlayMenuController* controller);
  void toggle();
  void open();
  std::unique_ptr<Gtk::Widget> buildPanel();

  LocaleScope& scope_;
  MediaOverlayCornerMenuProps props_;
  CornerMenuLimits limits_;
  bool open_ = false;
  Gtk::Widget* panel_ = nullptr;
  LifeGuard life_;
};

// The glass capsule at the viewer's bottom end: "position / count" and the
// corner menu's button.
class MediaOverlayPositionPill : public Gtk::Box {
 public:
  MediaOverlayPositionPill(LocaleScope& scope, int position, int count, MediaOverlayCornerMenu& cornerMenu);

  void update(int position, int count);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void refresh();

  LocaleScope& scope_;
  int position_;
  int count_;
  Gtk::Box row_;
  Gtk::Label label_;
  GlassPanel glass_;
  Glib::RefPtr<Gtk::CssProvider> tint_;
  GlassCapsuleShadow shadow_;
};

}  // namespace lumarex::ui
