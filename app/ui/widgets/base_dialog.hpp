#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <vector>

#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/dialog_action_row.hpp"

namespace lumarex::ui {

// The frame of every dialog of the app: title and close button, the
// content, and the actions (when there are any) at the end.
class BaseDialog : public Gtk::Box {
 public:
  static constexpr int kMaxWidth = 400;

  BaseDialog(NavigatorKey key, LocaleScope& scope, TextSource title, Gtk::Widget& content,
             std::vector<Gtk::Widget*> actions = {});

  Gtk::Button& closeButton() { return close_; }
  bool hasActions() const { return actions_.get_parent() != nullptr; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  NavigatorKey key_;
  Gtk::Box titleRow_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Image closeIcon_;
  DialogActionRow actions_;
};

}  // namespace lumarex::ui
