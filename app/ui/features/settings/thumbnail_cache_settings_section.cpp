/*
 * Draws the image cache group once from the settings and the cache state, without listening to
 * either. A change shows when the owner makes a new group. The state decides which controls get an
 * action: the dropdown while no clear is running, the button while a clear is possible.
 */
#include "ui/features/settings/thumbnail_cache_settings_section.hpp"

#include "core/async.hpp"
#include "providers/settings_provider.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_rows.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

ThumbnailCacheSettingsSection::ThumbnailCacheSettingsSection(SettingsProvider& settings, LocaleScope& scope,
                                                             const ThumbnailCacheSectionState& state,
                                                             std::function<void()> onClear)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("ThumbnailCacheSettingsSection");
  const AppLocalizations& texts = catalogueOf(scope);
  // The level at build time, both the value shown and the one a choice is compared with.
  const int level = settings.thumbnailCacheQualityLevel();
  std::vector<BaseDropdownItem<int>> options;
  for (const auto& choice : thumbnailCacheQualityChoices(texts)) options.push_back({choice.value, choice.label, {}});
  std::function<void(const int&)> choose;
  // During a clear choose stays empty, which disables the dropdown, so the quality cannot be
  // switched midway.
  if (!state.clearing()) {
    choose = [&settings, level](const int& chosen) {
      if (chosen == level) return;
      // The store switches the cache's profile and writes the level; the
      // write ends even when the section has gone.
      spawn(settings.setThumbnailCacheQualityLevel(chosen), "The image cache quality was not saved");
    };
  }
  auto* quality = Gtk::manage(new SettingsDropdownRow<int>({.title = texts.thumbnailCacheQualityLabel(),
                                                            .description = texts.thumbnailCacheQualityHint(),
                                                            .options = std::move(options),
                                                            .value = level,
                                                            .onChanged = std::move(choose)},
                                                           texts.settingsUnlistedValue()));
  // Replaces the general name that makeDropdown gave.
  quality->dropdown().set_name("thumbnail-cache-quality");

  std::function<void()> clear;
  // onClear is passed on when the state allows a clear; otherwise the button gets an empty action.
  if (state.canClear()) clear = std::move(onClear);
  auto* button = Gtk::manage(new BaseButton(
      scope,
      [&scope, clearing = state.clearing()] {
        const AppLocalizations& texts = catalogueOf(scope);
        return clearing ? texts.thumbnailCacheClearingAction() : texts.thumbnailCacheClearAction();
      },
      BaseButtonTone::secondary, std::move(clear)));
  button->set_name("thumbnail-cache-clear");
  auto* usage = Gtk::manage(new SettingsOptionRow(
      {.title = state.storageLine(texts), .control = button, .kind = SettingsControlKind::inline_}));
  usage->set_name("thumbnail-cache-usage");
  // titleLabel can give null, so the name is set only on a label that exists.
  if (Gtk::Label* title = usage->titleLabel()) title->set_name("thumbnail-cache-status");

  pack_start(*Gtk::manage(new SettingsGroup(texts.thumbnailCacheSectionTitle(), {}, {quality, usage})), false, false);
}

}  // namespace lumarex::ui
