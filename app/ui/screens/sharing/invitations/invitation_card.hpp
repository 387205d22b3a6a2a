#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>

#include "models/sharing/share_records.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// One received invitation (named "invitation-" and its id, its parts
// "-title", "-from", "-role", "-accept" and "-decline" after that): the album's title (bold), who sent it (small,
// muted), a chip with the role offered, and two equally wide buttons,
// decline and accept, insensitive while `busy`. Service texts are set as
// plain text.
class InvitationCard : public Gtk::Box {
 public:
  InvitationCard(LocaleScope& scope, const AlbumShareInvitation& invitation, bool busy, std::function<void()> onAccept,
                 std::function<void()> onDecline);

  BaseButton& acceptButton() { return *accept_; }
  BaseButton& declineButton() { return *decline_; }

 private:
  Gtk::Box heading_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Label from_;
  Gtk::Label chip_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 10};
  BaseButton* decline_ = nullptr;
  BaseButton* accept_ = nullptr;
};

// Installs the invitations' style sheet on the default screen (once).
void ensureInvitationStyles();

namespace invitation_class {
inline constexpr const char* card = "lumarex-invitation-card";
inline constexpr const char* title = "lumarex-invitation-title";
inline constexpr const char* error = "lumarex-invitation-error";
inline constexpr const char* chip = "lumarex-invitation-chip";
}  // namespace invitation_class

}  // namespace lumarex::ui
