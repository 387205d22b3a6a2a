/*
 * Builds the home screen's top bar: one row with a leading button, title, sync slot, add,
 * utilities and account buttons, set inside a tinted glass panel. The owner passes its state and
 * callbacks as one inputs value; the constructor and update() both feed it through applyInputs(),
 * and the click handlers read the stored inputs when they fire, so they need no reconnecting. The
 * glass is handled apart from this: applyGlass() rebuilds it around the same row when the theme
 * colours change. The utilities menu is filled anew whenever it is opened.
 */
#include "ui/screens/home/top_bar/app_top_bar.hpp"

#include <gtkmm/image.h>

#include "ui/features/account/account_avatar.hpp"
#include "ui/features/sidebar/icon_entry_menu.hpp"
#include "ui/screens/home/top_bar/leading_icon_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/header_metrics.hpp"
#include "ui/widgets/top_bar_glass.hpp"

namespace lumarex::ui {

namespace {

constexpr int kSyncReserve = 28;
constexpr int kAvatarRadius = 13;
constexpr int kMenuEntryHeight = 48;
constexpr const char* kCompactButton = "lumarex-compact-header-button";

constexpr const char* kSheet = R"css(
button.lumarex-compact-header-button {
  min-width: 32px; min-height: 32px; padding: 2px; border-radius: 6px; border: none;
  background-color: transparent; background-image: none; box-shadow: none; color: @lumarex_on_surface;
}
button.lumarex-compact-header-button:hover { background-color: alpha(@lumarex_on_surface, 0.08); }
button.lumarex-compact-header-button:active { background-color: alpha(@lumarex_on_surface, 0.14); }
button.lumarex-compact-header-button:disabled { opacity: 0.38; }
label.app-top-bar-title { font-size: 15px; font-weight: 600; color: @lumarex_on_surface; }
)css";

void ensureTopBarStyles() {
  static bool added = false;
  if (added) return;
  ensureComponentStyles();
  // The flag takes the result of adding the sheet, so a false result lets the next bar try again.
  added = addScreenStyleSheet(kSheet);
}

struct UtilityEntry {
  SidebarUtilityAction action;
  // A pointer to the catalogue's method, not a text, so the label is looked up in the catalogue of
  // the moment it is asked for.
  std::string (AppLocalizations::*label)() const;
  const char* icon;
};

// The order here is the order of the menu's entries.
constexpr UtilityEntry kUtilities[] = {
    {SidebarUtilityAction::occasions, &AppLocalizations::occasionsTitle, "find-location-symbolic"},
    {SidebarUtilityAction::search, &AppLocalizations::searchTitle, "system-search-symbolic"},
    {SidebarUtilityAction::onThisDay, &AppLocalizations::onThisDayTitle, "x-office-calendar-symbolic"},
    {SidebarUtilityAction::map, &AppLocalizations::mapTitle, "mark-location-symbolic"},
};

void compactIconButton(Gtk::Button& button, const char* name, const char* icon) {
  button.set_name(name);
  button.get_style_context()->add_class(kCompactButton);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_focus_on_click(false);
  button.set_valign(Gtk::ALIGN_CENTER);
  // A button holds a single child, so a null icon leaves it empty for the caller to fill, as the
  // account button does with its avatar.
  if (icon != nullptr) {
    auto* image = Gtk::manage(new Gtk::Image());
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    image->set_pixel_size(20);
    button.add(*image);
  }
}

}  // namespace

AppTopBar::AppTopBar(AppTopBarServices services, AppTopBarInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), services_(std::move(services)), inputs_(std::move(inputs)) {
  ensureTopBarStyles();
  set_name("app-top-bar");
  set_valign(Gtk::ALIGN_START);
  LocaleScope& scope = services_.scope;
  menu_ = std::make_unique<IconEntryMenu>(scope, kMenuEntryHeight);

  row_.set_name("app-top-bar-row");
  row_.set_margin_start(12);
  row_.set_margin_end(12);
  row_.set_spacing(0);

  leading_ = std::make_unique<LeadingIconButton>();
  leading_->get_style_context()->add_class(kCompactButton);
  leading_->set_margin_end(static_cast<int>(HeaderMetrics::leadingGap()));
  LifeToken alive = life_.token();
  leading_->signal_clicked().connect([this, alive] {
    // The drawer callback wins if both are set, in the same order as applyInputs() picks the mode,
    // so the icon and the action agree.
    if (inputs_.onOpenDrawer) {
      inputs_.onOpenDrawer();
    } else if (inputs_.onToggleSidebar) {
      inputs_.onToggleSidebar();
    }
  });

  title_.set_name("app-top-bar-title");
  title_.get_style_context()->add_class("app-top-bar-title");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.set_hexpand(true);
  bindLabel(scope, title_, [&scope] { return catalogueOf(scope).albumsTitle(); });

  syncSlot_.set_name("app-top-bar-sync-slot");
  // The slot asks for its width even without a sync service, so the row is laid out alike in both
  // cases.
  syncSlot_.set_size_request(kSyncReserve, -1);
  syncSlot_.set_valign(Gtk::ALIGN_CENTER);
  if (services_.sync) {
    sync_ = std::make_unique<SyncStatusIndicator>(scope, *services_.sync, true, kSyncReserve);
    syncSlot_.pack_start(*sync_, true, true);
  }

  compactIconButton(add_, "app-top-bar-add", "list-add-symbolic");
  bindTooltip(scope, add_, [&scope] { return catalogueOf(scope).addAction(); });
  bindAccessibleName(scope, add_, [&scope] { return catalogueOf(scope).addAction(); });
  add_.signal_clicked().connect([this] {
    if (inputs_.onAdd) inputs_.onAdd();
  });

  compactIconButton(utilities_, "app-top-bar-utilities", "view-app-grid-symbolic");
  bindTooltip(scope, utilities_, [&scope] { return catalogueOf(scope).utilitiesMenuTooltip(); });
  bindAccessibleName(scope, utilities_, [&scope] { return catalogueOf(scope).utilitiesMenuTooltip(); });
  utilities_.signal_clicked().connect([this] { menu_->isOpen() ? menu_->close() : openUtilitiesMenu(); });

  compactIconButton(account_, "app-top-bar-account", nullptr);
  avatar_ = std::make_unique<AccountAvatar>(kAvatarRadius, services_.profilePhotos);
  account_.add(*avatar_);
  account_.set_margin_start(6);
  bindTooltip(scope, account_, [&scope] { return catalogueOf(scope).accountTitle(); });
  bindAccessibleName(scope, account_, [&scope] { return catalogueOf(scope).accountTitle(); });
  account_.signal_clicked().connect([this] {
    if (inputs_.onAccount) inputs_.onAccount();
  });

  row_.pack_start(*leading_, false, false);
  row_.pack_start(title_, true, true);
  row_.pack_start(syncSlot_, false, false);
  row_.pack_start(add_, false, false);
  row_.pack_start(utilities_, false, false);
  row_.pack_start(account_, false, false);
  row_.show_all();
  // Puts the finished row into its first glass panel; until then the row has no parent.
  applyGlass();
  applyInputs();
}

AppTopBar::~AppTopBar() {
  // Revoked before the menu is destroyed, so a menu entry's callback that still runs finds its
  // token dead and leaves this object alone.
  life_.revoke();
  menu_.reset();
  leadingTooltip_.disconnect();
  leadingName_.disconnect();
}

void AppTopBar::update(AppTopBarInputs inputs) {
  // The new inputs replace the old ones whole, without merging: a callback left empty here is
  // gone, and its button is disabled or hidden accordingly.
  inputs_ = std::move(inputs);
  applyInputs();
}

void AppTopBar::applyInputs() {
  LocaleScope& scope = services_.scope;
  // The mode follows from which callbacks are set: with onOpenDrawer it is drawer whatever else is
  // given, with onToggleSidebar alone it is sidebar, and with neither the button is hidden.
  const LeadingMode mode = inputs_.onOpenDrawer      ? LeadingMode::drawer
                           : inputs_.onToggleSidebar ? LeadingMode::sidebar
                                                     : LeadingMode::none;
  // The text bindings depend on the mode alone, so they are renewed when it changes and not on
  // each update.
  if (mode != leadingMode_) {
    leadingMode_ = mode;
    leadingTooltip_.disconnect();
    leadingName_.disconnect();
    // Sidebar mode binds an accessible name but no tooltip, so one left over from drawer mode has
    // to be switched off here.
    leading_->set_has_tooltip(false);
    if (mode == LeadingMode::drawer) {
      leadingTooltip_ = bindTooltip(scope, *leading_, [&scope] { return catalogueOf(scope).accountMenuTitle(); });
      leadingName_ = bindAccessibleName(scope, *leading_, [&scope] { return catalogueOf(scope).accountMenuTitle(); });
    } else if (mode == LeadingMode::sidebar) {
      leadingName_ = bindAccessibleName(scope, *leading_, [&scope] { return catalogueOf(scope).accountMenuTitle(); });
    }
  }
  leading_->set_visible(mode != LeadingMode::none);
  if (mode == LeadingMode::drawer) {
    leading_->setIcon("open-menu-symbolic");
  } else if (mode == LeadingMode::sidebar) {
    // This runs on every update, but setIcon() ignores a name it already shows, so the cross-fade
    // starts only when sidebarOpen really changes the icon.
    leading_->setIcon(inputs_.sidebarOpen ? "sidebar-show-symbolic" : "open-menu-symbolic");
  }
  add_.set_sensitive(static_cast<bool>(inputs_.onAdd));
  account_.set_sensitive(static_cast<bool>(inputs_.onAccount));
  avatar_->setAccount(inputs_.accountName, inputs_.accountAvatarUrl);
}

// The surface at 0.42 (dark) or 0.62 (light) with a bottom edge; a theme
// change replaces the glass around the same row.
void AppTopBar::applyGlass() {
  const bool dark = themeIsDark(*this);
  const Color surface = themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF));
  const Color primary = themeColor(*this, "lumarex_primary", Color(0xFF3F51B5));
  const double alpha = dark ? 0.42 : 0.62;
  // Three colours, with the middle one mixed 4% towards the primary colour; all share the same
  // alpha.
  const std::vector<Color> colors{surface.withOpacity(alpha), lerpColor(surface, primary, 0.04).withOpacity(alpha),
                                  surface.withOpacity(alpha)};
  std::vector<std::uint32_t> values;
  for (const Color& c : colors) values.push_back(c.argb);
  // Most style updates leave these colours as they were. Returning here keeps the panel and spares
  // the row from being moved to a new parent.
  if (glass_ && values == glassColors_) return;
  glassColors_ = values;
  if (glass_) {
    // The row must leave the old panel first, since a widget can have only one parent and the new
    // panel takes it in its constructor. That constructor runs before the assignment below
    // destroys the old panel.
    glass_->remove(row_);
    remove(*glass_);
  }
  const Color edge = themeColor(*this, "lumarex_divider", Color(0x1F000000));
  glass_ = std::make_unique<TopBarGlass>(static_cast<int>(HeaderMetrics::expandedHeight()), colors, row_, edge);
  glass_->set_name("app-top-bar-glass");
  pack_start(*glass_, true, true);
  glass_->show();
}

void AppTopBar::on_style_updated() {
  Gtk::Box::on_style_updated();
  // applyGlass() adds and removes children, which can bring on another style update; the flag
  // stops that one from entering the rebuild halfway through.
  if (inStyleUpdate_) return;
  inStyleUpdate_ = true;
  applyGlass();
  inStyleUpdate_ = false;
}

void AppTopBar::openUtilitiesMenu() {
  LocaleScope& scope = services_.scope;
  LifeToken alive = life_.token();
  std::vector<IconMenuEntry> entries;
  for (const UtilityEntry& entry : kUtilities) {
    entries.push_back({.name = "app-top-bar-utility-" + std::string(sidebarUtilityActionName(entry.action)),
                       .iconName = entry.icon,
                       .label = [&scope, label = entry.label] { return (catalogueOf(scope).*label)(); },
                       .enabled = inputs_.enabledUtilities.contains(entry.action),
                       .onChosen =
                           [this, alive, action = entry.action] {
                             // The token is tested first because inputs_ is reached through this,
                             // which may be gone by the time an entry is chosen.
                             if (alive && inputs_.onUtilitySelected) inputs_.onUtilitySelected(action);
                           }});
  }
  menu_->open(utilities_, "app-top-bar-utilities-menu", std::move(entries));
}

LeadingIconButton& AppTopBar::leadingButton() {
  return *leading_;
}
Gtk::Button& AppTopBar::addButton() {
  return add_;
}
Gtk::Button& AppTopBar::utilitiesButton() {
  return utilities_;
}
Gtk::Button& AppTopBar::accountButton() {
  return account_;
}
Gtk::Label& AppTopBar::title() {
  return title_;
}
Gtk::Widget* AppTopBar::openMenu() const {
  return menu_->menu();
}
void AppTopBar::closeMenu() {
  menu_->close();
}

}  // namespace lumarex::ui
