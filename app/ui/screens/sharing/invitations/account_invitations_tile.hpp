#pragma once

#include <sigc++/connection.h>

#include <cstddef>
#include <string>

#include "l10n/app_localizations.hpp"
#include "ui/screens/account/account_menu_tile.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class ShareProvider;
}

namespace lumarex::ui {

// The account menu's row of album invitations: how many are pending (or
// that they are being checked), redrawn at every change of the sharing
// state; a tap opens AccountAlbumInvitationsDialog.
class AccountInvitationsTile : public AccountMenuTile {
 public:
  AccountInvitationsTile(LocaleScope& scope, NavigatorKey key, ShareProvider& shares);
  ~AccountInvitationsTile() override;

 private:
  void update();

  LocaleScope& scope_;
  ShareProvider& shares_;
  sigc::connection sharesWatch_;
  sigc::connection localeWatch_;
};

// The subtitle for the sharing state: checking while a refresh runs, else
// the count when there are invitations, else none pending.
std::string invitationsTileSubtitle(const AppLocalizations& texts, bool loading, std::size_t pending);

}  // namespace lumarex::ui
