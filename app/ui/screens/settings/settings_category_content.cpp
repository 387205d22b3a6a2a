/*
 * Builds one settings page as a column of texts with the matching section beneath. The constructor
 * binds the texts to the locale scope, asks buildSettingsSection for the section of its category
 * and packs that last. Category and device class are fixed at construction, so showing another
 * pair takes a new page. The width override and the start alignment together keep the column
 * narrow in a wide window.
 */
#include "ui/screens/settings/settings_category_content.hpp"

#include <algorithm>

#include "themes/theme_css.hpp"
#include "ui/features/settings/albums_settings_section.hpp"
#include "ui/features/settings/appearance_settings_section.hpp"
#include "ui/features/settings/camera_settings_section.hpp"
#include "ui/features/settings/media_viewer_settings_section.hpp"
#include "ui/features/settings/on_this_day_settings_section.hpp"
#include "ui/features/settings/photo_book_settings_section.hpp"
#include "ui/features/settings/place_index_settings_section.hpp"
#include "ui/features/settings/privacy_settings_section.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/storage_settings_section.hpp"
#include "ui/features/settings/sync_settings_section.hpp"
#include "ui/screens/account/security/security_settings_section.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

// Picks the section by category and never returns null, since the default branch also makes a
// widget. The result is managed but has no parent yet: the caller must pack it into a container,
// which then destroys it.
Gtk::Widget* buildSettingsSection(SettingsCategory category, DeviceClass device, SettingsScreenServices& services,
                                  LocaleScope& scope) {
  Gtk::Widget* section = nullptr;
  switch (category) {
    case SettingsCategory::appearance:
      section = Gtk::manage(new AppearanceSettingsSection(services.settings, scope));
      break;
    case SettingsCategory::albums:
      section = Gtk::manage(new AlbumsSettingsSection(services.settings, scope, device));
      break;
    case SettingsCategory::photoBook:
      section = Gtk::manage(new PhotoBookSettingsSection(services.settings, scope, device));
      break;
    case SettingsCategory::sync:
      section = Gtk::manage(new SyncSettingsSection(services.settings, scope));
      break;
    case SettingsCategory::mediaViewer:
      section = Gtk::manage(new MediaViewerSettingsSection(services.settings, scope, device));
      break;
    case SettingsCategory::onThisDay:
      section = Gtk::manage(new OnThisDaySettingsSection(services.settings, scope));
      break;
    case SettingsCategory::privacy:
      section = Gtk::manage(new PrivacySettingsSection(services.settings, scope));
      break;
    case SettingsCategory::camera:
      section =
          Gtk::manage(new CameraSettingsSection(services.settings, scope, services.albums, services.cameraImport));
      break;
    case SettingsCategory::security:
      section = Gtk::manage(new SecuritySettingsSection(services.security, scope));
      break;
    case SettingsCategory::storage:
      // Storage services are optional and the sections below dereference them, so this test must
      // come first. With them the page stacks two sections; without them control falls through to
      // the empty group.
      if (services.storage) {
        section = Gtk::manage(new SettingsGroupStack(
            {Gtk::manage(new StorageSettingsSection(services.settings, scope, *services.storage)),
             Gtk::manage(new PlaceIndexSettingsSection(scope, *services.storage))}));
        break;
      }
      [[fallthrough]];
    default:
      // A category whose section has not joined yet shows an empty group,
      // which takes no room.
      section = Gtk::manage(new SettingsGroupStack({}));
      // The page constructor ends with show_all(), which would make a merely hidden group visible
      // again. The no-show-all flag makes that call skip it, so both calls are needed for the
      // group to stay hidden.
      section->set_no_show_all(true);
      section->hide();
      break;
  }
  return section;
}

// Packing order is screen order: title, subtitle, the note if there is one, then the section. The
// label callbacks hold the locale scope by reference, so the scope must outlive their use.
SettingsCategoryContent::SettingsCategoryContent(SettingsCategory category, DeviceClass device,
                                                 SettingsScreenServices& services, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), category_(category), device_(device) {
  set_name("SettingsCategoryContent " + std::string(settingsCategoryName(category)));
  // Start alignment stops the box from filling its parent, so it gets at most its natural width,
  // which get_preferred_width_vfunc sets.
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  title_.set_name("settings-category-title");
  title_.set_xalign(0.0f);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class(textRoleClass("headlineMedium"));
  title_.get_style_context()->add_class("lumarex-settings-page-title");
  bindLabel(scope, title_, [&scope, category] { return settingsCategoryTitle(catalogueOf(scope), category); });
  pack_start(title_, false, false);
  subtitle_.set_name("settings-category-subtitle");
  subtitle_.set_xalign(0.0f);
  subtitle_.set_line_wrap(true);
  subtitle_.set_margin_top(6);
  subtitle_.get_style_context()->add_class(textRoleClass("bodyLarge"));
  subtitle_.get_style_context()->add_class(css_class::muted);
  bindLabel(scope, subtitle_, [&scope, category] { return settingsCategorySubtitle(catalogueOf(scope), category); });
  pack_start(subtitle_, false, false);
  // For other categories the note label stays without text or parent and never appears. The same
  // test below decides which label ends the text block, so the two must agree.
  if (settingsCategoryEditsDeviceProfile(category)) {
    note_.set_name("settings-device-profile-note");
    note_.set_xalign(0.0f);
    note_.set_line_wrap(true);
    note_.set_margin_top(10);
    note_.get_style_context()->add_class(textRoleClass("bodyMedium"));
    note_.get_style_context()->add_class(css_class::muted);
    bindLabel(scope, note_, [&scope, device] {
      const AppLocalizations& texts = catalogueOf(scope);
      return texts.settingsDeviceProfileNote(deviceClassLabel(texts, device));
    });
    pack_start(note_, false, false);
  }
  // The gap above the section belongs to the texts, so an empty section
  // takes no room.
  Gtk::Label& last = settingsCategoryEditsDeviceProfile(category) ? note_ : subtitle_;
  // Exactly one label gets the 20 px gap. Put on an unpacked note it would have no effect, and the
  // subtitle would touch the section.
  last.set_margin_bottom(20);
  // Only a plain pointer is kept: the section is managed, so this box destroys it after the
  // packing below.
  section_ = buildSettingsSection(category, device, services, scope);
  pack_start(*section_, false, false);
  show_all();
}

// Replaces the natural width the children ask for with 760, or with the minimum if that is larger,
// since natural may not be below minimum. With a minimum of 300 the natural width is 760; with 800
// it is 800. In a parent 1000 wide the page then takes 760, in one 500 wide it takes 500.
void SettingsCategoryContent::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, kMaxWidth);
}

}  // namespace lumarex::ui
