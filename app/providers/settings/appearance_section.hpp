/*
 * Describes the appearance settings as data: each setting ties a store key to a member of the
 * values struct and to the codec for its stored form. The table of these settings drives both the
 * defaults and the load, while a setter names the one setting it changes.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "models/display_enumerations.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "providers/settings/settings_section.hpp"
#include "themes/app_theme_variant.hpp"

namespace lumarex::settings {

// Theme, language and the viewers' background.
struct AppearanceValues {
  AppThemeVariant themeVariant{};
  std::optional<std::string> languageCode;  // none: follow the system
  MediaViewerBackground mediaViewerBackground{};

  bool operator==(const AppearanceValues&) const = default;
};

inline constexpr std::array<std::string_view, 6> kLanguageCodes{"en", "fr", "de", "it", "es", "ro"};

class AppearanceSection : public SettingsSection {
 public:
  // A setting must also be listed in kTable, since the defaults and the load go through the table.
  static constexpr auto kTheme =
      setting("settings.theme", &AppearanceValues::themeVariant, EnumByName<AppThemeVariant>{});
  static constexpr auto kLanguage =
      setting("settings.language", &AppearanceValues::languageCode, TextAmong{kLanguageCodes});
  static constexpr auto kMediaViewerBackground =
      setting("settings.media_viewer_background", &AppearanceValues::mediaViewerBackground,
              EnumByName<MediaViewerBackground>{});

  // In the order the load reads them.
  static constexpr std::tuple kTable{kTheme, kLanguage, kMediaViewerBackground};

  explicit AppearanceSection(SettingsLink& link);

  // Refers to the live values, so it shows later changes; copy it to compare before and after.
  const AppearanceValues& values() const { return values_; }
  void load(const std::shared_ptr<PreferencesStore>& store);

  Task<void> setThemeVariant(AppThemeVariant variant);
  Task<void> setLanguageCode(std::optional<std::string> code);
  Task<void> setMediaViewerBackground(MediaViewerBackground background);

 private:
  AppearanceValues values_;
};

}  // namespace lumarex::settings
