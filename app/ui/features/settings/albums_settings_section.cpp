/*
 * Turns the stored album preferences of one device class into a group of setting rows. build()
 * reads a snapshot of the preferences, creates the rows from it and gives each one a handler that
 * writes through the settings provider. The handlers hold the provider and copies of the values
 * they need, but not the section, so a write does not depend on the section's life. The check
 * boxes for the single overlay fields are built only while the overlay mode is custom.
 */
#include "ui/features/settings/albums_settings_section.hpp"

#include <gtkmm/label.h>

#include "providers/settings_provider.hpp"
#include "screen_logic/settings/albums_settings_choices.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

OverlayField::OverlayField(const std::string& label, bool value, std::function<void(bool)> onChanged) {
  set_active(value);
  // Set after the first state, so only the user's clicks reach the store.
  onChanged_ = std::move(onChanged);
  auto* text = Gtk::manage(new Gtk::Label(label));
  applySettingsText(*text, SettingsTextStyle::title);
  text->set_margin_start(12);
  text->set_margin_end(16);
  add(*text);
  set_size_request(-1, 48);
}

// The empty test matters during construction, when set_active(true) already lands here and
// onChanged_ is not set yet.
void OverlayField::on_toggled() {
  Gtk::CheckButton::on_toggled();
  if (onChanged_) onChanged_(get_active());
}

// Selection is off because the check boxes hold the state and the flow box should not highlight
// them as well. The children keep their own widths and wrap after eight in a line at the latest.
OverlayFields::OverlayFields(std::vector<OverlayField*> children) {
  set_selection_mode(Gtk::SELECTION_NONE);
  set_column_spacing(8);
  set_row_spacing(8);
  set_margin_bottom(8);
  set_homogeneous(false);
  set_max_children_per_line(8);
  for (OverlayField* child : children) add(*child);
}

// build() is virtual and reads device_, so the first rebuild waits for this constructor's body;
// while the base was being constructed, this override could not be reached.
AlbumsSettingsSection::AlbumsSettingsSection(SettingsProvider& settings, LocaleScope& scope, DeviceClass device)
    : SettingsStoreSection(settings, scope), device_(device) {
  set_name("AlbumsSettingsSection");
  rebuild();
}

Gtk::Widget* AlbumsSettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  // Capturing this local reference by reference binds a handler to the provider itself, which must
  // therefore outlive the handlers. Capturing settings_ would capture the section instead.
  SettingsProvider& settings = settings_;
  const DeviceClass device = device_;
  const GalleryPreferences prefs = settings.albumPreferencesForDevice(device);
  std::vector<Gtk::Widget*> rows;

  // The handler hands the setter's result back to choiceRow, unlike the rows further down, which
  // call spawn() themselves with their own error text.
  rows.push_back(choiceRow<CollectionViewMode>(
      texts.viewModeLabel(), {}, viewModeChoices(texts), prefs.viewMode,
      [&settings, device](CollectionViewMode v) { return settings.setAlbumViewMode(device, v); }, "albums-view-mode"));
  rows.push_back(choiceRow<GridLayoutStyle>(
      texts.gridStyleLabel(), {}, gridStyleChoices(texts), prefs.gridStyle,
      [&settings, device](GridLayoutStyle v) { return settings.setAlbumGridStyle(device, v); }, "albums-grid-style"));

  // Folds two stored values, the automatic size and the optional fixed count, into the one string
  // that the dropdown works with. The outer lambda may capture everything by reference because it
  // is called only inside build(); the change handler outlives build() and so copies target and
  // shown.
  auto columnsRow = [&](std::string title, ColumnTarget target, AutomaticColumnSize size,
                        std::optional<std::int64_t> count, const std::string& name) {
    std::vector<BaseDropdownItem<std::string>> items;
    for (auto& choice : columnSelectionItems(texts, device)) items.push_back({choice.value, choice.label, {}});
    const std::string shown = columnSelectionValue(size, count);
    auto* row = Gtk::manage(new SettingsDropdownRow<std::string>(
        {.title = std::move(title),
         .options = std::move(items),
         .value = shown,
         // The store's write ends even when the section has gone.
         .onChanged =
             [&settings, device, target, shown](const std::string& selection) {
               // columnSelectionWrite() gets both the value shown at build time and the new
               // selection. It may return no write, and then nothing is started.
               if (auto write = columnSelectionWrite(settings, device, target, shown, selection))
                 spawn(std::move(*write), "The columns were not saved");
             },
         .unlistedLabel = columnSelectionLabel(texts, size, count)},
        texts.settingsUnlistedValue()));
    row->dropdown().set_name(name);
    return row;
  };
  rows.push_back(
      columnsRow(texts.columnsLabel(), ColumnTarget::mediaGrid, prefs.autoColumnSize, prefs.columns, "albums-columns"));
  rows.push_back(columnsRow(texts.albumListColumnsLabel(), ColumnTarget::albumList, prefs.albumListAutoColumnSize,
                            prefs.albumListColumns, "albums-list-columns"));

  // Any mode other than custom counts as off.
  const bool overlayOn = prefs.albumThumbnailOverlayMode == AlbumThumbnailOverlayMode::custom;
  auto* overlay = Gtk::manage(new SettingsSwitchRow({.title = texts.albumThumbnailOverlayLabel(),
                                                     .description = texts.albumThumbnailOverlayHint(),
                                                     .value = overlayOn,
                                                     .onChanged = [&settings, device, overlayOn](bool on) {
                                                       // A row built as off writes custom when switched on,
                                                       // and one built as on writes none when switched off.
                                                       // A report equal to the state at build time writes
                                                       // nothing.
                                                       if (on == overlayOn) return;
                                                       spawn(settings.setAlbumThumbnailOverlayMode(
                                                                 device, on ? AlbumThumbnailOverlayMode::custom
                                                                            : AlbumThumbnailOverlayMode::none),
                                                             "The thumbnail overlay was not saved");
                                                     }}));
  overlay->toggle().set_name("albums-overlay");
  rows.push_back(overlay);

  if (overlayOn) {
    using Setter = Task<void> (SettingsProvider::*)(DeviceClass, bool);
    // The setter comes in as a member pointer, so one lambda serves all four fields. Like the
    // switch, a field writes only a flag that differs from the one it was built with.
    auto field = [&](std::string label, bool value, Setter setter, const std::string& name) {
      auto* entry = Gtk::manage(new OverlayField(label, value, [&settings, device, value, setter](bool flag) {
        if (flag == value) return;
        spawn((settings.*setter)(device, flag), "The thumbnail overlay was not saved");
      }));
      entry->set_name(name);
      return entry;
    };
    auto* fields = Gtk::manage(
        new OverlayFields({field(texts.albumThumbnailOverlayFieldFileName(), prefs.albumThumbnailOverlayShowFileName,
                                 &SettingsProvider::setAlbumThumbnailOverlayShowFileName, "albums-overlay-filename"),
                           field(texts.albumThumbnailOverlayFieldType(), prefs.albumThumbnailOverlayShowType,
                                 &SettingsProvider::setAlbumThumbnailOverlayShowType, "albums-overlay-type"),
                           field(texts.albumThumbnailOverlayFieldSize(), prefs.albumThumbnailOverlayShowSize,
                                 &SettingsProvider::setAlbumThumbnailOverlayShowSize, "albums-overlay-size"),
                           field(texts.albumThumbnailOverlayFieldDate(), prefs.albumThumbnailOverlayShowDate,
                                 &SettingsProvider::setAlbumThumbnailOverlayShowDate, "albums-overlay-date")}));
    fields->set_name("OverlayFields");
    // Added right after the switch, so the check boxes stand directly below the row that controls
    // them.
    rows.push_back(Gtk::manage(new SettingsAttached(*fields)));
  }
  auto* group = Gtk::manage(new SettingsGroup({}, {}, std::move(rows)));
  return Gtk::manage(new SettingsGroupStack({group}));
}

}  // namespace lumarex::ui
