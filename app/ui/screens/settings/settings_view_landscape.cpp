/*
 * Lays out the wide settings screen: a category list in a fixed column and the selected category's
 * page beside it. A click on a row or a new device class only records the new value and schedules
 * rebuild(), which makes all rows again but replaces the page only if its category or device class
 * changed. Rows and page are owned here through unique pointers, so they are taken out of their
 * boxes before they are destroyed.
 */
#include "ui/screens/settings/settings_view_landscape.hpp"

#include "themes/theme_css.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/screens/settings/settings_category_content.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// Only the theme's named colours, so a theme switch restyles in place.
constexpr const char* kSheet = R"css(
button.lumarex-settings-category-row {
  padding: 6px 10px; border-radius: 4px; border: none; min-height: 0;
  background-image: none; background-color: transparent; box-shadow: none;
}
button.lumarex-settings-category-row label { font-weight: 600; color: @lumarex_on_surface; }
button.lumarex-settings-category-row image { color: @lumarex_muted; }
button.lumarex-settings-category-row:hover { background-color: alpha(@lumarex_on_surface, 0.06); }
button.lumarex-settings-category-row-selected,
button.lumarex-settings-category-row-selected:hover { background-color: alpha(@lumarex_primary, 0.14); }
button.lumarex-settings-category-row-selected label { font-weight: 700; color: @lumarex_primary; }
button.lumarex-settings-category-row-selected image { color: @lumarex_primary; }
separator.lumarex-settings-screen-divider { min-width: 1px; background-color: @lumarex_divider; }
.lumarex-settings-page-title { font-weight: 700; }
)css";

}  // namespace

// Each row and layout calls this, so the flag keeps the sheet from being added again. It takes the
// call's result: if that is false, the next caller tries again.
void ensureSettingsScreenStyles() {
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

// The selected look is set once, in the constructor. A row never changes it afterwards; a new
// selection is shown by making new rows.
SettingsCategoryListRow::SettingsCategoryListRow(SettingsCategory category, bool selected, LocaleScope& scope,
                                                 std::function<void()> onTap)
    : category_(category), selected_(selected), onTap_(std::move(onTap)) {
  ensureSettingsScreenStyles();
  set_name("settings-category-" + std::string(settingsCategoryName(category)));
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class(settings_screen_class::listRow);
  if (selected) get_style_context()->add_class(settings_screen_class::listRowSelected);
  icon_.set_from_icon_name(std::string(settingsCategoryIcon(category)), Gtk::ICON_SIZE_MENU);
  icon_.set_pixel_size(16);
  title_.set_xalign(0.0f);
  // The column keeps its width however long a title is, so a long one is cut with an ellipsis on
  // its single line.
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.get_style_context()->add_class(textRoleClass("bodyMedium"));
  bindLabel(scope, title_, [&scope, category] { return settingsCategoryTitle(catalogueOf(scope), category); });
  row_.pack_start(icon_, false, false);
  row_.pack_start(title_, true, true);
  add(row_);
  show_all();
}

// The callback may be empty. It must not destroy this row directly, because the click is still
// being handled inside it; select() therefore only schedules the rebuild.
void SettingsCategoryListRow::on_clicked() {
  if (onTap_) onTap_();
}

// The services are kept by reference and passed on to each page, so their owner must outlive this
// layout.
SettingsViewLandscape::SettingsViewLandscape(SettingsScreenServices& services, LocaleScope& scope, DeviceClass device)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), services_(services), scope_(scope), device_(device) {
  ensureSettingsScreenStyles();
  set_name("SettingsViewLandscape");
  column_.set_name("settings-category-column");
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  header_.set_margin_top(8);
  // The header is packed outside the scrolled list, so the back button and the titles stay in
  // place while the categories scroll.
  header_.pack_start(*makeSettingsBackButton(scope_, services_.security.key), false, false);
  title_.set_name("settingsTitle");
  title_.set_xalign(0.0f);
  title_.set_line_wrap(true);
  title_.set_margin_top(10);
  title_.get_style_context()->add_class(textRoleClass("headlineMedium"));
  title_.get_style_context()->add_class(settings_screen_class::pageTitle);
  bindLabel(scope_, title_, [this] { return catalogueOf(scope_).settingsTitle(); });
  header_.pack_start(title_, false, false);
  subtitle_.set_name("settingsSubtitle");
  subtitle_.set_xalign(0.0f);
  subtitle_.set_line_wrap(true);
  subtitle_.set_margin_top(4);
  subtitle_.get_style_context()->add_class(textRoleClass("bodyMedium"));
  subtitle_.get_style_context()->add_class(css_class::muted);
  bindLabel(scope_, subtitle_, [this] { return catalogueOf(scope_).settingsSubtitle(); });
  header_.pack_start(subtitle_, false, false);
  version_ = std::make_unique<AppVersionLabel>(scope_, services_.version);
  version_->set_name("AppVersionLabel");
  version_->set_xalign(0.0f);
  version_->set_margin_bottom(8);
  header_.pack_start(*version_, false, false);
  column_.pack_start(header_, false, false);
  list_.set_margin_start(8);
  list_.set_margin_end(8);
  list_.set_margin_bottom(24);
  listScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  listScroll_.add(list_);
  column_.pack_start(listScroll_, true, true);
  // Only the content scroller expands; the column and the divider keep their own widths. With 1000
  // px for this box and a divider of 1 px, 1000 - 264 - 1 leaves 735 for the scroller, and its two
  // side margins of 28 leave 679 for the page.
  pack_start(column_, false, false);
  divider_.get_style_context()->add_class(settings_screen_class::divider);
  pack_start(divider_, false, false);
  contentBox_.set_margin_start(28);
  contentBox_.set_margin_end(28);
  contentBox_.set_margin_top(20);
  contentBox_.set_margin_bottom(28);
  contentScroll_.set_name("settings-content-scroll");
  contentScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  contentScroll_.add(contentBox_);
  pack_start(contentScroll_, true, true);
  // The first build runs at once rather than at an idle step, so the layout is complete when it is
  // first shown.
  rebuild();
  show_all();
}

SettingsViewLandscape::~SettingsViewLandscape() {
  if (content_) contentBox_.remove(*content_);
  for (auto& row : rows_) list_.remove(*row);
}

// Works from the current selection and the available categories, just as rebuild() does. After
// select() it can therefore already name the new category while content() is still the old page,
// until the scheduled rebuild has run.
std::optional<SettingsCategory> SettingsViewLandscape::shown() const {
  return shownSettingsCategory(selected_,
                               availableSettingsCategories({.cameraImportPublished = services_.cameraImportPublished}));
}

void SettingsViewLandscape::setDevice(DeviceClass device) {
  if (device == device_) return;
  // The new class is stored at once, so device() already matches at the next allocation and
  // SettingsView does not ask again while the rebuild is pending.
  device_ = device;
  rebuild_.schedule();
}

// An unavailable category is stored too; shownSettingsCategory settles what is shown when the
// rebuild runs.
void SettingsViewLandscape::select(SettingsCategory category) {
  selected_ = category;
  rebuild_.schedule();
}

void SettingsViewLandscape::rebuild() {
  const auto available = availableSettingsCategories({.cameraImportPublished = services_.cameraImportPublished});
  // The choice is made from the same list that fills the rows, so list and page are built from one
  // state.
  const auto shown = shownSettingsCategory(selected_, available);
  // Each row leaves the box before clear() destroys it.
  for (auto& row : rows_) list_.remove(*row);
  rows_.clear();
  for (SettingsCategory category : available) {
    // This compares a category with an optional: when nothing is shown no row is equal, so none is
    // marked selected.
    rows_.push_back(std::make_unique<SettingsCategoryListRow>(category, category == shown, scope_,
                                                              [this, category] { select(category); }));
    list_.pack_start(*rows_.back(), false, false);
  }
  // The page is keyed by category and device class: another one starts
  // fresh, the same one stays as it is.
  if (content_ && shown && content_->category() == *shown && content_->device() == device_) return;
  // Reached when there is no page yet, nothing to show, or a different category or device class.
  // The old page goes first, so with nothing to show the content area ends up empty.
  if (content_) contentBox_.remove(*content_);
  content_.reset();
  if (!shown) return;
  content_ = std::make_unique<SettingsCategoryContent>(*shown, device_, services_, scope_);
  contentBox_.pack_start(*content_, false, false);
  // The scroller outlives the pages and would keep the offset of the last one, so a page opened
  // after scrolling down would start in its middle.
  contentScroll_.get_vadjustment()->set_value(0);
}

}  // namespace lumarex::ui
