/*
 * Keeps one row of the account menu in step with two sources: the sharing state, which decides the
 * subtitle, and the locale, which decides both title and subtitle. Both signals end in update(),
 * which reads the state afresh, so no count is stored here.
 */
#include "ui/screens/sharing/invitations/account_invitations_tile.hpp"

#include <atkmm/object.h>

#include "core/async.hpp"
#include "providers/share_provider.hpp"
#include "ui/screens/sharing/invitations/account_album_invitations_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

std::string invitationsTileSubtitle(const AppLocalizations& texts, bool loading, std::size_t pending) {
  // Loading wins over the count: with 3 invitations pending and a refresh running, the row says it
  // is checking.
  if (loading) return texts.accountInvitationsLoadingSubtitle();
  if (pending > 0) return texts.accountInvitationsSubtitleCount(static_cast<std::int64_t>(pending));
  return texts.accountInvitationsSubtitleEmpty();
}

AccountInvitationsTile::AccountInvitationsTile(LocaleScope& scope, NavigatorKey key, ShareProvider& shares)
    : AccountMenuTile("mail-unread-symbolic", catalogueOf(scope).accountInvitationsAction(), "",
                      [key, &shares] {
                        // Runs to its end on its own: the dialog is a route of the
                        // navigator, which outlives the menu that opened it.
                        spawn(AccountAlbumInvitationsDialog::show(key, shares),
                              "The album invitations could not be shown");
                      }),
      scope_(scope),
      shares_(shares) {
  sharesWatch_ = shares_.signal_changed().connect([this] { update(); });
  localeWatch_ = scope_.signal_changed().connect([this] {
    // update() writes only the subtitle, so a new language needs the title set here.
    title().set_text(catalogueOf(scope_).accountInvitationsAction());
    update();
  });
  update();
}

AccountInvitationsTile::~AccountInvitationsTile() {
  // Both slots hold a bare this; left connected, a later signal would call update() on a destroyed
  // tile.
  sharesWatch_.disconnect();
  localeWatch_.disconnect();
}

void AccountInvitationsTile::update() {
  subtitle().set_text(
      invitationsTileSubtitle(catalogueOf(scope_), shares_.loading(), shares_.pendingInvitationCount()));
}

}  // namespace lumarex::ui
