#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class ProfilePhotoCache;
}

namespace lumarex::ui {

class AccountAvatar;
class BaseButton;

// What the identity panel shows; the panel holds nothing else.
struct AccountIdentityInputs {
  std::string avatarName;
  std::string avatarAddress;
  std::string displayName;
  std::string detail;
  // Chips under the detail line; none shown when empty.
  std::vector<std::string> chips;
  // When given, an edit button sits beside the avatar with `editLabel` as
  // its tooltip.
  std::function<void()> onEdit;
  std::string editLabel;
  // Each button shows when both its label and its action are given.
  std::string primaryLabel;
  std::string primaryIcon;
  std::function<void()> onPrimary;
  std::string secondaryLabel;
  std::string secondaryIcon;
  std::function<void()> onSecondary;
};

// Who is signed in: the avatar at radius 34 (with the edit button beside
// it), the name as a large title, the detail line, the chips, and the
// primary and secondary buttons.
class AccountIdentityPanel : public Gtk::Box {
 public:
  static constexpr double kAvatarRadius = 34;

  AccountIdentityPanel(LocaleScope& scope, AccountIdentityInputs inputs, ProfilePhotoCache* photos);
  ~AccountIdentityPanel() override;

  AccountAvatar& avatar() { return *avatar_; }
  Gtk::Label& displayName() { return name_; }
  Gtk::Label& detail() { return detail_; }
  // The chips' texts, in order.
  std::vector<std::string> chipTexts() const;

 private:
  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL, 12};
  std::unique_ptr<AccountAvatar> avatar_;
  Gtk::Button edit_;
  Gtk::Label name_;
  Gtk::Label detail_;
  Gtk::FlowBox chips_;
  std::vector<std::string> chipTexts_;
  Gtk::Box buttons_{Gtk::ORIENTATION_VERTICAL, 8};
  std::unique_ptr<BaseButton> primary_;
  std::unique_ptr<BaseButton> secondary_;
};

}  // namespace lumarex::ui
