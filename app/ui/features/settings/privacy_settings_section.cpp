/*
 * Shows how many albums are hidden, with a button that unhides them all. The count is read anew at
 * each build and decides both the row's text and whether the button gets an action. A press only
 * starts the provider's task and returns, leaving the row as it is.
 */
#include "ui/features/settings/privacy_settings_section.hpp"

#include "core/async.hpp"
#include "providers/settings_provider.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_option_row.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

PrivacySettingsSection::PrivacySettingsSection(SettingsProvider& settings, LocaleScope& scope)
    : SettingsStoreSection(settings, scope) {
  set_name("PrivacySettingsSection");
  rebuild();
}

Gtk::Widget* PrivacySettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  // Lets the action below capture the provider alone and not the section, which may be gone before
  // the task ends.
  SettingsProvider& settings = settings_;
  // A count of 0 still gives a row: the text is made for 0 and unhide stays empty.
  const std::size_t count = settings.hiddenAlbumCount();
  std::function<void()> unhide;
  if (count > 0) {
    // The store clears the set and removes its key; that write ends even
    // when the section has gone.
    unhide = [&settings] { spawn(settings.unhideAllAlbums(), "Unhiding the albums failed"); };
  }
  // Without an action the button is disabled.
  auto* button = Gtk::manage(new BaseButton(
      scope_, [&scope = scope_] { return catalogueOf(scope).unhideAllAlbumsAction(); }, BaseButtonTone::secondary,
      std::move(unhide), "view-reveal-symbolic"));
  button->set_name("unhide-all-albums");
  auto* row =
      Gtk::manage(new SettingsOptionRow({.title = texts.hiddenAlbumsDescription(static_cast<std::int64_t>(count)),
                                         .control = button,
                                         .kind = SettingsControlKind::inline_}));
  row->set_name("hidden-albums-row");
  auto* group = Gtk::manage(new SettingsGroup(texts.hiddenAlbumsTitle(), {}, {row}));
  return Gtk::manage(new SettingsGroupStack({group}));
}

}  // namespace lumarex::ui
