#include "ui/account/security/security_section_services.hpp"

#include "l10n/app_locale.hpp"
#include "screen_logic/format/date_time_format.hpp"

namespace lumarex::ui {

std::string sectionDateTime(const LocaleScope& scope, const SecuritySectionServices& services,
                            localtime::Moment moment) {
  const AppLocale locale = AppLocale::parse(scope.locale().empty() ? "en" : scope.locale());
  const std::optional<bool> use24 = services.use24HourClock ? services.use24HourClock() : std::nullopt;
  // The year is never shown, so the current one does not matter here.
  return formatDateTime(mediaDateContextFor(locale, localtime::toLocal(moment).year, use24), moment);
}

}  // namespace lumarex::ui
