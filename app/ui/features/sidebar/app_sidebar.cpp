/*
 * Draws the sidebar: a brand header, a scrolling album list and a list of utility entries, in a
 * desktop or a drawer style. update takes new inputs and lets syncRows and syncUtilities adjust
 * the existing rows; a change of style goes through build instead. Album rows are made as
 * scrolling needs them: rowsWanted_ is the target, and a blank tail stands in for the rest. Rows
 * follow the order of inputs_.albums, and callbacks that could outlive the sidebar check a life
 * token.
 */
#include "ui/features/sidebar/app_sidebar.hpp"

#include <gdkmm/display.h>
#include <gdkmm/general.h>
#include <gdkmm/monitor.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>

#include <algorithm>
#include <cmath>

#include "ui/features/sidebar/icon_entry_menu.hpp"
#include "ui/features/sidebar/sidebar_album_thumbnail.hpp"
#include "ui/features/sidebar/sidebar_rows.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/auth_assets.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/chrome/window_chrome_insets.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr const char* kProductName = "Lumarex";
constexpr int kBrandHeight = 60;
constexpr int kMenuEntryHeight = 48;
constexpr int kAppIconSide = 40;
// The pitch of album rows until it is measured.
constexpr double kDesktopRowPitch = 34;
constexpr double kDrawerRowPitch = 52;

// Enough album rows to fill the list on the tallest window of the screen,
// so the first frame needs no second pass.
std::size_t initialRows(bool desktop) {
  // The height assumed when no display or monitor can be asked.
  int height = 1080;
  if (Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default()) {
    Glib::RefPtr<Gdk::Monitor> monitor = display->get_primary_monitor();
    // Some displays, such as Wayland ones, name no primary monitor; the first one then stands in.
    if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
    if (monitor) {
      Gdk::Rectangle area;
      monitor->get_geometry(area);
      height = area.get_height();
    }
  }
  // For a height of 1080 the desktop gets 1080 / 34 = 31.8, cut to 31, plus one: 32 rows. The
  // drawer gets 21. The extra row covers the part that was cut off.
  return static_cast<std::size_t>(height / (desktop ? kDesktopRowPitch : kDrawerRowPitch)) + 1;
}

// label points to a catalogue getter and holds no text, so the table can be constexpr while the
// words follow the current language.
struct UtilityEntry {
  SidebarUtilityAction action;
  std::string (AppLocalizations::*label)() const;
  const char* icon;
};

constexpr UtilityEntry kUtilities[] = {
    {SidebarUtilityAction::viewFavorites, &AppLocalizations::sidebarFavoritesAction, "non-starred-symbolic"},
    {SidebarUtilityAction::tagView, &AppLocalizations::sidebarTagViewAction, "bookmark-new-symbolic"},
    {SidebarUtilityAction::allPhotos, &AppLocalizations::sidebarAllPhotosAction, "image-x-generic-symbolic"},
    {SidebarUtilityAction::allVideos, &AppLocalizations::sidebarAllVideosAction, "camera-video-symbolic"},
    {SidebarUtilityAction::recycleBin, &AppLocalizations::sidebarRecycleBinAction, "user-trash-symbolic"},
};

// The app icon of the drawer's header, 40 square with corners of radius 8;
// a square in the primary colour when the icon cannot be read.
class SidebarAppIcon : public Gtk::DrawingArea {
 public:
  SidebarAppIcon() : image_(authAppIcon()) {
    set_name("sidebar-app-icon");
    set_size_request(kAppIconSide, kAppIconSide);
    set_valign(Gtk::ALIGN_CENTER);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double side = kAppIconSide, r = 8;
    roundedSquarePath(cr, side, r);
    // Clipping comes before both ways of painting, so the fallback colour gets the rounded corners
    // too.
    cr->clip();
    if (!image_) {
      setSourceColor(cr, themeColor(*this, "lumarex_primary"));
      cr->paint();
      return true;
    }
    // Scales the context to fit the image into the square: a width of 128 gives 40 / 128 = 0.3125.
    // The two axes scale separately, so an image that is not square is stretched.
    cr->scale(side / image_->get_width(), side / image_->get_height());
    Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
    cr->paint();
    return true;
  }

 private:
  Glib::RefPtr<Gdk::Pixbuf> image_;
};

}  // namespace

std::string shareRoleLabel(const AppLocalizations& localizations, AlbumShareRole role) {
  switch (role) {
    case AlbumShareRole::owner:
      return localizations.sharedAlbumOwnerLabel();
    case AlbumShareRole::collaborator:
      return localizations.sharedAlbumCollaboratorLabel();
    case AlbumShareRole::viewer:
      return localizations.sharedAlbumViewerLabel();
  }
  // Reached for a value that no case names. Leaving out a default lets the compiler warn when an
  // enumerator is not handled.
  return {};
}

const char* albumMenuIconName(AlbumMenuIcon icon) {
  switch (icon) {
    case AlbumMenuIcon::rename:
      return "document-edit-symbolic";
    case AlbumMenuIcon::share:
      return "emblem-shared-symbolic";
    case AlbumMenuIcon::link:
      return "insert-link-symbolic";
    case AlbumMenuIcon::deleteAlbum:
      return "user-trash-symbolic";
    // Both pin states give the same icon; the star and the eye have one for each state.
    case AlbumMenuIcon::pinFilled:
    case AlbumMenuIcon::pinOutlined:
      return "view-pin-symbolic";
    case AlbumMenuIcon::starFilled:
      return "starred-symbolic";
    case AlbumMenuIcon::starOutlined:
      return "non-starred-symbolic";
    case AlbumMenuIcon::details:
      return "dialog-information-symbolic";
    case AlbumMenuIcon::eyeOpen:
      return "view-reveal-symbolic";
    case AlbumMenuIcon::eyeStruck:
      return "view-conceal-symbolic";
  }
  return "";
}

// All facts but one are copied from the album. hidden depends on whether its id is in the given
// list, which is searched from the start.
AlbumMenuFacts albumMenuFacts(const Album& album, const std::vector<std::string>& hiddenAlbumIds) {
  return {.shared = album.shared,
          .canEditMedia = album.canEditMedia,
          .canManageShare = album.canManageShare,
          .isPinned = album.isPinned,
          .isFavorite = album.isFavorite,
          .hidden = std::find(hiddenAlbumIds.begin(), hiddenAlbumIds.end(), album.id) != hiddenAlbumIds.end()};
}

// The clearance is a fixed amount and not the inset itself: a left inset of 70 gives 28, and so
// does one of 10.
int drawerClearance(const WindowChromeInsetData& insets) {
  return insets.enabled && insets.left > 0 ? 28 : 0;
}

AppSidebar::AppSidebar(AppSidebarServices services, AppSidebarInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), services_(std::move(services)), inputs_(std::move(inputs)) {
  ensureSidebarStyles();
  menu_ = std::make_unique<IconEntryMenu>(services_.scope, kMenuEntryHeight);
  title_.set_name("sidebar-title");
  title_.set_text(kProductName);
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  email_.set_name("sidebar-email");
  email_.set_xalign(0.0f);
  email_.set_ellipsize(Pango::ELLIPSIZE_END);
  // Keeps a long address from widening the column; it is cut with an ellipsis instead.
  email_.set_max_width_chars(1);
  // syncRows alone decides whether the address shows. Without this, the show_all at the end of
  // build would bring back an empty line.
  email_.set_no_show_all(true);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  // A blank area as high as the rows not built yet, so the scroll bar has about the length of the
  // full list from the start.
  listTail_.set_name("sidebar-albums-tail");
  listColumn_.pack_start(list_, false, false);
  listColumn_.pack_start(listTail_, false, false);
  scroller_.add(listColumn_);
  // Keyboard focus moving through the list scrolls it.
  list_.set_adjustment(scroller_.get_vadjustment());
  // The value changes with scrolling, the other signal comes with a new range or page size, as
  // when the window grows. Both can uncover places without a row.
  scroller_.get_vadjustment()->signal_value_changed().connect(sigc::mem_fun(*this, &AppSidebar::scheduleExtendRows));
  scroller_.get_vadjustment()->signal_changed().connect(sigc::mem_fun(*this, &AppSidebar::scheduleExtendRows));
  // End goes to the last album, built or not.
  g_signal_connect(list_.gobj(), "move-cursor",
                   G_CALLBACK(+[](GtkListBox*, GtkMovementStep step, gint count, gpointer self) {
                     auto* sidebar = static_cast<AppSidebar*>(self);
                     // This handler runs before the list's own, so the missing rows exist by the
                     // time the list moves the cursor to its end. The flag is set only when rows
                     // were added; rows already laid out need no later scroll.
                     if (step == GTK_MOVEMENT_BUFFER_ENDS && count > 0 && sidebar->buildAllRows())
                       sidebar->revealFocusAfterLayout_ = true;
                   }),
                   this);
  // A row built just now has no place yet to scroll to: once the list is
  // laid out, the focused row is brought into view.
  list_.signal_size_allocate().connect(
      [this](Gtk::Allocation&) {
        if (!revealFocusAfterLayout_) return;
        revealFocusAfterLayout_ = false;
        // The scroll range may still change while the allocation is under way, so the scroll waits
        // for an idle step.
        Glib::signal_idle().connect_once(
            [this, alive = life_.token()] {
              // No connection is kept for this step, so the destructor cannot cancel it; revoking
              // the token stops it instead.
              if (!alive) return;
              if (Gtk::Widget* row = list_.get_focus_child()) {
                const Gtk::Allocation place = row->get_allocation();
                // Moves the view no further than needed: a row that is already fully visible
                // leaves it where it is.
                scroller_.get_vadjustment()->clamp_page(place.get_y(), place.get_y() + place.get_height());
              }
            },
            G_PRIORITY_HIGH_IDLE);
      },
      true);
  for (Gtk::ListBox* list : {&list_, &utilityList_}) {
    list->get_style_context()->add_class("lumarex-sidebar-list");
    // The list boxes keep no selection; highlighting comes from the rows' own marks and facts.
    list->set_selection_mode(Gtk::SELECTION_NONE);
    list->set_activate_on_single_click(true);
  }
  utilityList_.get_style_context()->add_class("sidebar-utilities");
  utilityList_.set_name("sidebar-utilities");
  list_.set_name("sidebar-albums");
  list_.signal_row_activated().connect(sigc::mem_fun(*this, &AppSidebar::onRowActivated));
  utilityList_.signal_row_activated().connect(sigc::mem_fun(*this, &AppSidebar::onUtilityActivated));
  // Must exist before build, which reads the insets from it.
  insets_ = std::make_unique<InsetsWatcher>(*this, [this](const WindowChromeInsetData& data) { applyInsets(data); });
  build();
}

// The token goes first, so callbacks that come during the teardown find it revoked. The idle step
// and the raw GLib handler hold a bare this and are cut by hand. The menu is dropped while the
// rows are still there.
AppSidebar::~AppSidebar() {
  life_.revoke();
  extendIdle_.disconnect();
  g_signal_handlers_disconnect_by_data(list_.gobj(), this);
  menu_.reset();
}

// Takes the sidebar apart and builds it again in the style of the inputs. It serves the first
// build too, so the removals have to cope with empty lists and null pointers.
void AppSidebar::build() {
  builtDesktop_ = inputs_.desktopStyle;
  // The menu is anchored in a row that is about to be destroyed.
  menu_->close();
  // get_children returns its own vector, so removing children does not disturb the loop.
  for (Gtk::Widget* child : get_children()) remove(*child);
  // The two labels are members used again in each build, while the box around them is new. They
  // must leave the old box before they can be packed again.
  for (Gtk::Label* label : {&title_, &email_})
    if (auto* parent = dynamic_cast<Gtk::Container*>(label->get_parent())) parent->remove(*label);
  // Rows are taken out of the list box before clearing the vector destroys them.
  for (auto& row : albumRows_) list_.remove(*row);
  albumRows_.clear();
  if (albumsEntry_) list_.remove(*albumsEntry_);
  for (auto& [action, row] : utilityRows_) utilityList_.remove(*row);
  utilityRows_.clear();
  appIcon_.reset();
  // The row heights of the two styles differ, so the target starts over and the measured pitch is
  // dropped; zero means not measured.
  rowsWanted_ = initialRows(inputs_.desktopStyle);
  rowPitch_ = 0;

  auto style = get_style_context();
  style->remove_class(sidebar_class::desktop);
  style->remove_class(sidebar_class::drawer);
  style->add_class(builtDesktop_ ? sidebar_class::desktop : sidebar_class::drawer);
  set_name(builtDesktop_ ? "desktop-sidebar-surface" : "drawer-sidebar-surface");

  header_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header_->set_name("sidebar-header");
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, builtDesktop_ ? 1 : 2));
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(title_, false, false);
  texts->pack_start(email_, false, false);
  if (builtDesktop_) {
    header_->set_size_request(-1, kBrandHeight);
    header_->set_margin_end(12);
  } else {
    appIcon_ = std::make_unique<SidebarAppIcon>();
    header_->pack_start(*appIcon_, false, false);
    header_->set_margin_end(16);
    header_->set_margin_bottom(16);
  }
  header_->pack_start(*texts, true, true);
  pack_start(*header_, false, false);
  pack_start(scroller_, true, true);
  pack_start(utilityList_, false, false);

  LocaleScope& scope = services_.scope;
  // The albums entry is the first row of the same list box but is not in albumRows_, so album i
  // sits at list position i + 1.
  albumsEntry_ = std::make_unique<SidebarEntryRow>(
      scope, builtDesktop_, "sidebar-albums-entry", [&scope] { return catalogueOf(scope).albumsTitle(); }, true);
  albumsEntry_->setIcon("folder-pictures-symbolic");
  list_.append(*albumsEntry_);
  for (const UtilityEntry& entry : kUtilities) {
    auto row = std::make_unique<SidebarEntryRow>(
        scope, builtDesktop_, "sidebar-utility-" + std::string(sidebarUtilityActionName(entry.action)),
        [&scope, label = entry.label] { return (catalogueOf(scope).*label)(); }, false);
    row->setIcon(entry.icon);
    utilityList_.append(*row);
    utilityRows_.emplace_back(entry.action, std::move(row));
  }
  // The new header has no start or top margin until this call.
  applyInsets(insets_->data());
  syncRows();
  syncUtilities();
  show_all();
}

void AppSidebar::applyInsets(const WindowChromeInsetData& insets) {
  // A report that comes before the first build finds no header; build applies the insets itself.
  if (!header_) return;
  // A left inset of 70 moves the desktop header sideways, to a start margin of 86. In the drawer
  // it moves the header down, to a top margin of 48 instead of 20.
  if (builtDesktop_) {
    // The brand band lies in the title area: room for caption buttons on
    // the left; the right-hand ones are beyond the column.
    header_->set_margin_start(16 + static_cast<int>(insets.enabled ? insets.left : 0));
    header_->set_margin_top(0);
  } else {
    header_->set_margin_start(18);
    header_->set_margin_top(drawerClearance(insets) + 20);
  }
}

void AppSidebar::update(AppSidebarInputs inputs) {
  inputs_ = std::move(inputs);
  // Compared with the style that was built last. build syncs the rows and utilities itself, hence
  // the return.
  if (inputs_.desktopStyle != builtDesktop_) {
    build();
    return;
  }
  syncRows();
  syncUtilities();
}

// Brings the header text and the album rows in line with inputs_. Rows are matched by position and
// not by album: row i takes the facts of album i, so a new order changes what the rows show and
// not the widgets. Rows are added and removed at the end alone.
void AppSidebar::syncRows() {
  email_.set_text(inputs_.email);
  email_.set_visible(!inputs_.email.empty());
  albumsEntry_->setMarked(inputs_.albumsEntrySelected);
  // With 32 rows wanted, 500 albums give 32 rows and 3 albums give 3.
  const std::size_t count = std::min(inputs_.albums.size(), rowsWanted_);
  while (albumRows_.size() > count) {
    // Out of the list box first, as pop_back destroys the row.
    list_.remove(*albumRows_.back());
    albumRows_.pop_back();
  }
  LifeToken alive = life_.token();
  for (std::size_t i = 0; i < count; ++i) {
    if (i == albumRows_.size()) {
      auto row = std::make_unique<SidebarAlbumRow>(services_.scope, services_.images, builtDesktop_,
                                                   [this, alive](SidebarAlbumRow& row, Gtk::Widget& anchor) {
                                                     if (alive) openAlbumMenu(row, anchor);
                                                   });
      list_.append(*row);
      albumRows_.push_back(std::move(row));
    }
    albumRows_[i]->setFacts(SidebarAlbumFacts::of(inputs_.albums[i], inputs_.highlightedAlbumId));
  }
  // Comes after the loops, since the tail depends on how many rows are now built.
  updateTail();
  // A menu whose album went away closes.
  if (menu_->isOpen() && albumRow(menuAlbumId_) == nullptr) menu_->close();
}

// Gives the measured pitch, or the style's estimate before there is one. The result is above zero,
// which the division in extendRows relies on.
double AppSidebar::rowPitch() const {
  return rowPitch_ > 0 ? rowPitch_ : (builtDesktop_ ? kDesktopRowPitch : kDrawerRowPitch);
}

void AppSidebar::updateTail() {
  const double pitch = rowPitch();
  // syncRows has already cut the rows to the number of albums, so this unsigned difference cannot
  // wrap. With 500 albums, 32 rows and a pitch of 34, the tail is 468 * 34 = 15912 high.
  const std::size_t unbuilt = inputs_.albums.size() - albumRows_.size();
  listTail_.set_size_request(-1, static_cast<int>(std::lround(static_cast<double>(unbuilt) * pitch)));
}

// Runs before the next frame is laid out; the adjustment also changes while
// the list is being allocated, when no row may be added.
void AppSidebar::scheduleExtendRows() {
  // One waiting step serves all signals that come before it runs, and with a row for each album
  // there is nothing left to add.
  if (extendIdle_.connected() || albumRows_.size() >= inputs_.albums.size()) return;
  extendIdle_ = Glib::signal_idle().connect(
      [this] {
        extendRows();
        // Ends the idle source, so connected() turns false and the next signal can schedule again.
        return false;
      },
      G_PRIORITY_HIGH_IDLE);
}

void AppSidebar::extendRows() {
  // Measuring takes two rows: the distance from the first to the last is divided by the gaps
  // between them. With 32 rows from y 40 to y 1094 the pitch is 1054 / 31 = 34.
  if (albumRows_.size() >= 2) {
    const Gtk::Allocation first = albumRows_.front()->get_allocation();
    const Gtk::Allocation last = albumRows_.back()->get_allocation();
    // A row not laid out yet has a height of 1.
    if (first.get_height() > 1 && last.get_height() > 1 && last.get_y() > first.get_y())
      rowPitch_ = static_cast<double>(last.get_y() - first.get_y()) / static_cast<double>(albumRows_.size() - 1);
  }
  const Glib::RefPtr<Gtk::Adjustment> adjustment = scroller_.get_vadjustment();
  const double page = adjustment->get_page_size();
  // Without a laid out page there is nothing to fill yet; a later change of the adjustment
  // schedules another try.
  if (page <= 0) return;
  const double pitch = rowPitch();
  // Covers the visible page and one more below it. At value 1000 with a page of 800 and a pitch of
  // 34, 2600 / 34 is rounded up to 77 rows.
  const auto needed = static_cast<std::size_t>(std::ceil((adjustment->get_value() + 2 * page) / pitch));
  // The target is not lowered here, so scrolling back up keeps the rows already built.
  if (needed > rowsWanted_) rowsWanted_ = needed;
  // Called even when the target stayed the same, because a newly measured pitch changes the height
  // of the tail.
  syncRows();
}

// Gives a row to every album at once and tells whether any were missing, so the caller knows if a
// new layout is to come.
bool AppSidebar::buildAllRows() {
  if (albumRows_.size() >= inputs_.albums.size()) return false;
  rowsWanted_ = inputs_.albums.size();
  syncRows();
  return true;
}

void AppSidebar::syncUtilities() {
  for (auto& [action, row] : utilityRows_) {
    const bool marked = inputs_.activeUtility == action;
    row->setMarked(marked);
    if (action == SidebarUtilityAction::viewFavorites)
      row->setIcon(marked ? "starred-symbolic" : "non-starred-symbolic");
    // A utility missing from the enabled set stays visible but cannot be used.
    row->set_sensitive(inputs_.enabledUtilities.contains(action));
  }
}

void AppSidebar::onRowActivated(Gtk::ListBoxRow* row) {
  if (row == nullptr) return;
  if (row == albumsEntry_.get()) {
    if (inputs_.onShowAlbums) inputs_.onShowAlbums();
    return;
  }
  if (auto* album = dynamic_cast<SidebarAlbumRow*>(row)) {
    // Copied because the callback may lead to update, which can give this row another album or
    // destroy it.
    const std::string id = album->albumId();
    if (inputs_.onSelectAlbum) inputs_.onSelectAlbum(id);
  }
}

void AppSidebar::onUtilityActivated(Gtk::ListBoxRow* row) {
  for (auto& [action, entry] : utilityRows_) {
    if (entry.get() != row) continue;
    if (!entry->get_sensitive()) return;
    // Copied because action refers into utilityRows_, which a build set off by the callback would
    // clear. The loop is left right after the call for the same reason.
    const SidebarUtilityAction chosen = action;
    if (inputs_.onUtilityAction) inputs_.onUtilityAction(chosen);
    return;
  }
}

void AppSidebar::openAlbumMenu(SidebarAlbumRow& row, Gtk::Widget& anchor) {
  const auto found = std::find_if(inputs_.albums.begin(), inputs_.albums.end(),
                                  [&](const Album& album) { return album.id == row.albumId(); });
  if (found == inputs_.albums.end()) return;
  // Copied here and again into each entry's closure, so a choice reports the album as it was when
  // the menu opened, whatever update has done to inputs_ since.
  const Album album = *found;
  LocaleScope& scope = services_.scope;
  LifeToken alive = life_.token();
  std::vector<IconMenuEntry> entries;
  for (const AlbumMenuItem& item : albumMenuItems(albumMenuFacts(album, inputs_.hiddenAlbumIds))) {
    entries.push_back({.name = "sidebar-album-menu-" + std::string(sidebarAlbumMenuActionName(item.action)),
                       .iconName = albumMenuIconName(item.icon),
                       .label = [&scope, label = item.label] { return (catalogueOf(scope).*label)(); },
                       .enabled = true,
                       .onChosen =
                           [this, alive, album, action = item.action] {
                             if (alive && inputs_.onAlbumMenuAction) inputs_.onAlbumMenuAction(album, action);
                           }});
  }
  // Remembered only when the menu did open; syncRows uses the id to close the menu once no row
  // carries it.
  if (menu_->open(anchor, "sidebar-album-menu-panel", std::move(entries))) menuAlbumId_ = album.id;
}

// Searches the built rows alone: an album further down that has no row yet gives null, just like
// an unknown id.
Gtk::ListBoxRow* AppSidebar::albumRow(const std::string& albumId) {
  for (auto& row : albumRows_)
    if (row->albumId() == albumId) return row.get();
  return nullptr;
}

// An album without a built row gives a default state, which does not tell it apart from an unknown
// one.
DesktopAlbumRowState AppSidebar::albumRowState(const std::string& albumId) const {
  for (const auto& row : albumRows_)
    if (row->albumId() == albumId) return row->state();
  return {};
}

Gtk::ListBoxRow* AppSidebar::utilityRow(SidebarUtilityAction action) {
  for (auto& [value, row] : utilityRows_)
    if (value == action) return row.get();
  return nullptr;
}

// The reference holds until the next build, which replaces the row.
Gtk::ListBoxRow& AppSidebar::albumsEntry() {
  return *albumsEntry_;
}

Gtk::Widget* AppSidebar::openMenu() const {
  return menu_->menu();
}

void AppSidebar::closeMenu() {
  menu_->close();
}

}  // namespace lumarex::ui
