#pragma once

#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include <functional>
#include <string>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// A 28-pixel square holding an 18-pixel icon, with its tooltip as its
// accessible name. With an action it is a compact icon button; without one,
// or while not enabled, it takes no clicks; not enabled, the icon is dimmed
// to 38 %.
class AlbumHeaderActionButton : public Gtk::Button {
 public:
  static constexpr int kSize = 28;
  static constexpr int kIconSize = 18;
  static constexpr double kDisabledOpacity = 0.38;

  AlbumHeaderActionButton(LocaleScope& scope, std::string iconName, TextSource tooltip,
                          std::function<void()> action = {}, bool enabled = true);

  void setAction(std::function<void()> action);
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  bool active() const { return enabled_ && static_cast<bool>(action_); }
  void setIcon(const std::string& iconName);

 protected:
  void on_clicked() override;

 private:
  void follow();
  Gtk::Image icon_;
  std::function<void()> action_;
  bool enabled_ = true;
};

}  // namespace lumarex::ui
