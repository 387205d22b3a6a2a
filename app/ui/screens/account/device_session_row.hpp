#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <cstdint>
#include <functional>
#include <string>

#include "services/account/device_session_repository.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

class BaseButton;

// One signed-in device in the devices dialog: its icon, its name, when it
// was last used (or that it is this device), and its sign-out button, or a
// small spinner while it is being signed out. Named "device-<id>"; the
// button "device-<id>-sign-out".
class DeviceSessionRow : public Gtk::Box {
 public:
  DeviceSessionRow(LocaleScope& scope, DeviceSession device, bool signingOut, std::function<void()> onSignOut);

  std::int64_t deviceId() const { return deviceId_; }
  // Focuses the sign-out button; false while the device is being signed out.
  bool focusSignOut();

  // "Last used <date>", "never used" or "this device", in the scope's
  // language.
  static std::string detailText(const LocaleScope& scope, const DeviceSession& device);

 private:
  Gtk::Image icon_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label name_;
  Gtk::Label detail_;
  Gtk::Spinner spinner_;
  BaseButton* signOut_ = nullptr;
  std::int64_t deviceId_ = 0;
};

}  // namespace lumarex::ui
