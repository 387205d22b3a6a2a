#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace lumarex::ui {

// One entry of the account menu: the icon on a small rounded square tinted
// with the accent, the title above the subtitle and a trailing chevron; the
// whole row is the button. A destructive entry takes the error colour for
// its accent and its title. Without an action it is shown insensitive.
class AccountMenuTile : public Gtk::Button {
 public:
  AccountMenuTile(const std::string& iconName, const std::string& title, const std::string& subtitle,
                  std::function<void()> onTap, bool destructive = false);

  bool destructive() const { return destructive_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& subtitle() { return subtitle_; }

 protected:
  void on_clicked() override;

 private:
  std::function<void()> onTap_;
  bool destructive_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 14};
  Gtk::Box badge_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Image icon_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Image chevron_;
};

}  // namespace lumarex::ui
