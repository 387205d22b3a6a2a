#pragma once

#include "l10n/app_localizations.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The catalogue of the scope's language; English while the scope has none
// the catalogue knows.
const AppLocalizations& catalogueOf(const LocaleScope& scope);

}  // namespace lumarex::ui
