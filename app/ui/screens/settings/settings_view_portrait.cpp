/*
 * Lays out the narrow settings screen: back button and titles at the top, and below them a
 * scrolling panel with one row per available category. A click on a row pushes that category as a
 * page of its own through the navigator. The panel builds its rows from plain strings, so it makes
 * the whole group again when the locale changes, while the titles above are bound to the scope.
 */
#include "ui/screens/settings/settings_view_portrait.hpp"

#include <algorithm>

#include "core/async.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/settings/settings_callout.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/screens/settings/settings_view_landscape.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// The list's group: as wide as the page allows, never more than 760.
class PanelColumn : public Gtk::Box {
 public:
  PanelColumn() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    // The larger value wins so that natural is never below minimum: a minimum of 320 gives 760,
    // one of 780 gives 780. As the group is aligned to the start, a page with only 500 px to give
    // makes it 500 wide.
    natural = std::max(minimum, SettingsPanel::kMaxWidth);
  }
};

}  // namespace

SettingsPanel::SettingsPanel(SettingsScreenServices& services, LocaleScope& scope)
    : services_(services), scope_(scope) {
  set_name("SettingsPanel");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  inner_.set_margin_start(20);
  inner_.set_margin_end(20);
  inner_.set_margin_top(8);
  inner_.set_margin_bottom(24);
  add(inner_);
  // The row texts are fixed when a row is made, so a new language needs new rows. Scheduling keeps
  // the rebuild out of the signal's own emission.
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  rebuild();
}

SettingsPanel::~SettingsPanel() {
  // The handler captures this panel, and the scope may live longer. Left connected, the next
  // locale change would call into a destroyed object.
  localeChanged_.disconnect();
  if (group_) inner_.remove(*group_);
}

// Removing the group is enough to drop the old rows: they are managed inside it and go with it.
// The button callbacks capture the panel, which therefore has to outlive its rows.
void SettingsPanel::rebuild() {
  if (group_) inner_.remove(*group_);
  group_.reset();
  const AppLocalizations& texts = catalogueOf(scope_);
  std::vector<Gtk::Widget*> rows;
  for (SettingsCategory category :
       availableSettingsCategories({.cameraImportPublished = services_.cameraImportPublished})) {
    auto* row = Gtk::manage(new SettingsHubRow(
        std::string(settingsCategoryIcon(category)), settingsCategoryTitle(texts, category),
        settingsCategorySubtitle(texts, category), [this, category] {
          // The navigator is looked up at the click, not when the row is made; without one the
          // click does nothing.
          if (Navigator* navigator = services_.security.key.navigator()) {
            // The route copies the services, so the pushed page does not depend on this panel,
            // which may be replaced when the window grows wide.
            spawn(navigator->push(SettingsCategoryView::route(category, services_, scope_)), "settings category");
          }
        }));
    row->set_name("settings-category-" + std::string(settingsCategoryName(category)));
    rows.push_back(row);
  }
  group_ = std::make_unique<PanelColumn>();
  group_->set_halign(Gtk::ALIGN_START);
  group_->set_valign(Gtk::ALIGN_START);
  group_->pack_start(*Gtk::manage(new SettingsGroup({}, {}, std::move(rows))), false, false);
  inner_.pack_start(*group_, false, false);
  // A group made by a later rebuild comes after the constructor's show_all(), so without this call
  // it would stay invisible.
  group_->show_all();
}

// The panel has already built its rows when this body starts, as its constructor calls rebuild()
// itself. The body only arranges the header around it.
SettingsViewPortrait::SettingsViewPortrait(SettingsScreenServices& services, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), panel_(services, scope) {
  ensureSettingsScreenStyles();
  set_name("SettingsViewPortrait");
  pack_start(*makeSettingsBackButton(scope, services.security.key), false, false);
  header_.set_margin_start(20);
  header_.set_margin_end(20);
  header_.set_margin_top(12);
  header_.set_margin_bottom(12);
  title_.set_name("settingsTitle");
  title_.set_xalign(0.0f);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class(textRoleClass("headlineMedium"));
  title_.get_style_context()->add_class(settings_screen_class::pageTitle);
  bindLabel(scope, title_, [&scope] { return catalogueOf(scope).settingsTitle(); });
  header_.pack_start(title_, false, false);
  subtitle_.set_name("settingsSubtitle");
  subtitle_.set_xalign(0.0f);
  subtitle_.set_line_wrap(true);
  subtitle_.set_margin_top(8);
  subtitle_.get_style_context()->add_class(textRoleClass("bodyLarge"));
  subtitle_.get_style_context()->add_class(css_class::muted);
  bindLabel(scope, subtitle_, [&scope] { return catalogueOf(scope).settingsSubtitle(); });
  header_.pack_start(subtitle_, false, false);
  version_ = std::make_unique<AppVersionLabel>(scope, services.version);
  version_->set_name("AppVersionLabel");
  version_->set_xalign(0.0f);
  header_.pack_start(*version_, false, false);
  pack_start(header_, false, false);
  // Only the panel expands, so it takes the height left under the header and scrolls within it.
  pack_start(panel_, true, true);
  show_all();
}

// Nothing is detached here: the panel's own destructor disconnects the locale signal and removes
// its group.
SettingsViewPortrait::~SettingsViewPortrait() = default;

}  // namespace lumarex::ui
