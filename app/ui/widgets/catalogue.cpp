/*
 * Gives a scope's catalogue, testing the locale code first so that an empty or unsupported one
 * yields English.
 */
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

const AppLocalizations& catalogueOf(const LocaleScope& scope) {
  if (!scope.locale().empty() && isSupportedLocale(scope.locale())) return lookupAppLocalizations(scope.locale());
  return lookupAppLocalizations(Language::en);
}

}  // namespace lumarex::ui
