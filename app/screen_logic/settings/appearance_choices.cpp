/*
 * Pairs languages, themes and viewer backgrounds with their labels for the settings dropdowns. The
 * labels are copied from the texts passed in, so a list has to be built again when the app's
 * language changes. List order is display order.
 */
#include "screen_logic/settings/appearance_choices.hpp"

namespace lumarex {

std::vector<SettingsChoice<std::optional<std::string>>> languageChoices(const AppLocalizations& texts) {
  return {{std::nullopt, texts.languageSystemDefault()},
          {"en", texts.languageEnglish()},
          {"fr", texts.languageFrench()},
          {"de", texts.languageGerman()},
          {"it", texts.languageItalian()},
          {"es", texts.languageSpanish()},
          {"ro", texts.languageRomanian()}};
}

// Codes match exactly, so "DE" or "de_AT" falls through to English, as "en" itself does. A
// language added to languageChoices needs a branch here too, or its stored code would be labelled
// English.
std::string languageLabel(const AppLocalizations& texts, const std::optional<std::string>& code) {
  if (!code) return texts.languageSystemDefault();
  if (*code == "fr") return texts.languageFrench();
  if (*code == "de") return texts.languageGerman();
  if (*code == "it") return texts.languageItalian();
  if (*code == "es") return texts.languageSpanish();
  if (*code == "ro") return texts.languageRomanian();
  return texts.languageEnglish();
}

std::vector<SettingsChoice<AppThemeVariant>> themeChoices(const AppLocalizations& texts) {
  return {
      {AppThemeVariant::system, texts.themeAutomatic()}, {AppThemeVariant::light, texts.themeLight()},
      {AppThemeVariant::dark, texts.themeDark()},        {AppThemeVariant::midnight, texts.themeMidnight()},
      {AppThemeVariant::cream, texts.themeCream()},      {AppThemeVariant::darker, texts.themeDarker()},
      {AppThemeVariant::black, texts.themeBlack()},      {AppThemeVariant::highContrast, texts.themeHighContrast()}};
}

std::vector<BackgroundChoice> mediaViewerBackgroundChoices(const AppLocalizations& texts) {
  std::vector<BackgroundChoice> choices{{MediaViewerBackground::white, texts.mediaViewerBackgroundWhite(), 0},
                                        {MediaViewerBackground::cream, texts.themeCream(), 0},
                                        {MediaViewerBackground::grey, texts.mediaViewerBackgroundGrey(), 0},
                                        {MediaViewerBackground::darkGrey, texts.mediaViewerBackgroundDarkGrey(), 0},
                                        {MediaViewerBackground::black, texts.mediaViewerBackgroundBlack(), 0}};
  // The zeros above are placeholders: each swatch is looked up from its entry's value, which keeps
  // the colour beside the label the same as the one mediaViewerBackgroundColor gives for that
  // choice.
  for (BackgroundChoice& choice : choices) choice.swatch = mediaViewerBackgroundColor(choice.value);
  return choices;
}

}  // namespace lumarex
