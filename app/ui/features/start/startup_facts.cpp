/*
 * Copies the settings flags and the session state into a plain value, which does not follow later
 * changes.
 */
#include "ui/features/start/startup_facts.hpp"

#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"

namespace lumarex::ui {

StartupFacts startupFacts(AppServices& services) {
  StartupFacts facts;
  facts.needsLibrarySetup = services.desktop.settings.needsLibrarySetup();
  facts.usesAppWithoutAccount = services.desktop.settings.usesAppWithoutAccount();
  const AuthProvider& auth = services.account.auth;
  facts.signedIn = auth.isAuthenticated();
  // Having no user counts as not verified; the check comes first because the next operand
  // dereferences the user.
  facts.emailVerified = auth.user() && auth.user()->emailVerifiedAt.has_value();
  return facts;
}

}  // namespace lumarex::ui
