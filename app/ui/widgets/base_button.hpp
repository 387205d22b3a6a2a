#pragma once

#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

enum class BaseButtonTone { primary, secondary, ghost, danger };

// "BaseButtonTone.primary" and so on.
std::string baseButtonToneName(BaseButtonTone tone);

// The app's button: filled (primary), outlined (secondary), text (ghost) or
// text in the error colour (danger). Without an action it is disabled.
class BaseButton : public Gtk::Button {
 public:
  BaseButton(LocaleScope& scope, TextSource label, BaseButtonTone tone, std::function<void()> onPressed = {},
             std::string iconName = {}, bool expand = false);

  void setOnPressed(std::function<void()> onPressed);
  BaseButtonTone tone() const { return tone_; }

 protected:
  void on_clicked() override;

 private:
  BaseButtonTone tone_;
  std::function<void()> onPressed_;
  Gtk::Image icon_;
};

}  // namespace lumarex::ui
