/*
 * Shows the refused shared move as a snack bar in the language of the mounted navigator's locale
 * scope.
 */
#include "ui/app/shared_move_notice.hpp"

#include "l10n/app_localizations.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/snack_bar.hpp"

namespace lumarex::ui {

bool showSharedMoveNotice(const NavigatorKey& key, std::int64_t count) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr || key.messenger() == nullptr) return false;
  const std::string& locale = navigator->root().localeScope().locale();
  // Only a supported locale code reaches the lookup; with another one the English texts are used.
  const auto& texts = lookupAppLocalizations(isSupportedLocale(locale) ? std::string_view(locale) : "en");
  SnackBar message;
  message.text = texts.syncSharedMoveRefused(count);
  // The engine's notice replaces whatever message is on screen.
  key.messenger()->showInstead(std::move(message));
  return true;
}

}  // namespace lumarex::ui
