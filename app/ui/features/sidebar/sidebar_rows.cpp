/*
 * Builds the sidebar's rows in two layouts, a compact desktop one and a taller drawer one, chosen
 * by a flag at construction. An entry row is an icon with a label; an album row adds a thumbnail,
 * marks and a menu button. Album data is first reduced to a comparable set of facts, and
 * setFacts() updates the widgets only when those differ. Separately, pointer and focus events feed
 * a small state that decides whether a desktop row shows its item count or its menu button. Both
 * row types load the shared style sheet before they set themselves up.
 */
#include "ui/features/sidebar/sidebar_rows.hpp"

#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

// The style sheet below repeats this height as the desktop row's min-height, so change both
// together.
constexpr int kDesktopRowHeight = 34;
constexpr int kDesktopThumbnail = 20;
constexpr int kDrawerThumbnail = 38;

// The desktop hover and marked rules have equal specificity, so their order matters: the marked
// rule comes later and a marked row keeps its selection colour under the pointer. Colours are
// named theme colours, apart from the black of the drawer's shadow.
constexpr const char* kSheet = R"css(
list.lumarex-sidebar-list { background-color: transparent; background-image: none; color: @lumarex_on_surface; }
list.lumarex-sidebar-list > row {
  padding: 0; background-color: transparent; background-image: none; border: none;
  transition: background-color 200ms ease-out;
}
.lumarex-sidebar-desktop list.lumarex-sidebar-list > row { min-height: 34px; border-radius: 4px; margin: 0 8px; }
.lumarex-sidebar-desktop list.lumarex-sidebar-list > row:hover { background-color: alpha(@lumarex_on_surface, 0.04); }
.lumarex-sidebar-desktop list.lumarex-sidebar-list > row.lumarex-sidebar-marked {
  background-color: @lumarex_sidebar_selection;
}
.lumarex-sidebar-drawer list.lumarex-sidebar-list > row { border-radius: 8px; margin: 1px 8px; }
.lumarex-sidebar-drawer list.lumarex-sidebar-list > row.lumarex-sidebar-marked {
  background-color: alpha(@lumarex_primary, 0.16);
}
.lumarex-sidebar-desktop label.sidebar-row-title { font-weight: 500; }
.lumarex-sidebar-desktop .lumarex-sidebar-marked label.sidebar-row-title { font-weight: 600; }
.lumarex-sidebar-drawer label.sidebar-row-title { font-weight: 600; }
.lumarex-sidebar-drawer .lumarex-sidebar-marked label.sidebar-row-title { font-weight: 700; }
.lumarex-sidebar-drawer label.sidebar-utility-title { font-weight: 500; }
.lumarex-sidebar-drawer .lumarex-sidebar-marked label.sidebar-utility-title { font-weight: 700; }
.lumarex-sidebar-desktop label.sidebar-utility-title { font-weight: 500; }
.lumarex-sidebar-desktop .lumarex-sidebar-marked label.sidebar-utility-title { font-weight: 600; }
label#sidebar-album-count { font-size: 11px; color: @lumarex_muted; }
button.sidebar-album-menu {
  min-width: 24px; min-height: 24px; padding: 0; border: none; border-radius: 4px;
  background-color: transparent; background-image: none; box-shadow: none;
}
button.sidebar-album-menu:hover { background-color: alpha(@lumarex_on_surface, 0.08); }
image.sidebar-mark { color: @lumarex_muted; }
#desktop-sidebar-surface {
  background-color: @lumarex_background; background-image: linear-gradient(@lumarex_sidebar, @lumarex_sidebar);
  border-right: 1px solid @lumarex_divider;
}
#drawer-sidebar-surface {
  background-color: alpha(@lumarex_surface, 0.96); border-right: 1px solid @lumarex_divider;
  box-shadow: 4px 0 18px alpha(black, 0.22);
}
label#sidebar-title { font-size: 13px; font-weight: 600; }
.lumarex-sidebar-drawer label#sidebar-title { font-size: 22px; font-weight: 700; }
label#sidebar-email { font-size: 11px; color: @lumarex_muted; }
.lumarex-sidebar-drawer label#sidebar-email { font-size: 13px; }
.sidebar-utilities { border-top: 1px solid @lumarex_divider; padding: 6px 0; }
)css";

// The images vector owns the mark, and the box merely displays it, so a mark has to leave the box
// and the vector together. It is shown explicitly because the marks box is excluded from
// show_all().
void addMark(LocaleScope& scope, Gtk::Box& marks, std::vector<std::unique_ptr<Gtk::Image>>& images,
             const char* iconName, int size, TextSource label) {
  auto* mark = images.emplace_back(std::make_unique<Gtk::Image>()).get();
  mark->set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
  mark->set_pixel_size(size);
  mark->get_style_context()->add_class("sidebar-mark");
  bindAccessibleName(scope, *mark, std::move(label));
  mark->show();
  marks.pack_start(*mark, false, false);
}

}  // namespace

void ensureSidebarStyles() {
  static bool added = false;
  if (added) return;
  ensureComponentStyles();
  // Keeps the result of the call, so if the sheet could not be added the next row tries again.
  added = addScreenStyleSheet(kSheet);
}

// An empty highlighted id matches no album, not even one whose own id is empty. A missing preview
// path becomes an empty string, which leaves the thumbnail with its folder tile alone.
SidebarAlbumFacts SidebarAlbumFacts::of(const Album& album, const std::string& highlightedAlbumId) {
  return {.id = album.id,
          .title = album.title,
          .itemCount = album.itemCount,
          .shared = album.shared,
          .sharedRole = album.sharedRole,
          .isPinned = album.isPinned,
          .isFavorite = album.isFavorite,
          .previewPath = album.previewPath.value_or(std::string()),
          .highlighted = !highlightedAlbumId.empty() && album.id == highlightedAlbumId};
}

SidebarEntryRow::SidebarEntryRow(LocaleScope& scope, bool desktop, std::string name, TextSource label, bool tooltip)
    : desktop_(desktop) {
  ensureSidebarStyles();
  set_name(name);
  box_.set_spacing(desktop ? 10 : 14);
  box_.set_margin_start(desktop ? 8 : 10);
  box_.set_margin_end(8);
  if (!desktop) {
    box_.set_margin_top(6);
    box_.set_margin_bottom(6);
  }
  icon_.set_pixel_size(desktop ? 16 : 18);
  label_.set_xalign(0.0f);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  // Together with the ellipsis this keeps the label's requested width tiny; it gets its real width
  // by expanding in the box, so long text is cut instead of widening the sidebar.
  label_.set_max_width_chars(1);
  label_.get_style_context()->add_class("sidebar-utility-title");
  // The label source is copied here and moved into the tooltip afterwards, so these two lines
  // can't change places.
  bindLabel(scope, label_, label);
  if (tooltip) bindTooltip(scope, *this, std::move(label));
  box_.pack_start(icon_, false, false);
  box_.pack_start(label_, true, true);
  if (desktop) set_size_request(-1, kDesktopRowHeight);
  add(box_);
  show_all();
}

void SidebarEntryRow::setIcon(const std::string& iconName) {
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
  icon_.set_pixel_size(desktop_ ? 16 : 18);
}

// Remembers the flag and mirrors it in a style class, from which the sheet takes the background
// and the heavier title. Repeated calls with the same value do no harm.
void SidebarEntryRow::setMarked(bool marked) {
  marked_ = marked;
  auto style = get_style_context();
  if (marked) {
    style->add_class(sidebar_class::marked);
  } else {
    style->remove_class(sidebar_class::marked);
  }
}

// Wires the pointer and focus tracking first, then assembles the desktop or drawer layout. The
// scope is kept by reference and used again by later label bindings, so it must outlive the row.
SidebarAlbumRow::SidebarAlbumRow(LocaleScope& scope, LocalImageViewServices images, bool desktop,
                                 std::function<void(SidebarAlbumRow&, Gtk::Widget& anchor)> onMenu)
    : scope_(scope),
      desktop_(desktop),
      onMenu_(std::move(onMenu)),
      thumbnail_(images, desktop ? kDesktopThumbnail : kDrawerThumbnail) {
  ensureSidebarStyles();
  set_name("sidebar-album-row");
  hover_.set_visible_window(false);
  // The box asks for crossing events itself; its handlers, like the button's, are connected to run
  // before the default ones.
  hover_.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  // The menu button has an input window of its own beside the box's, so
  // the pointer over the row is over either of them.
  const auto follow = [this](bool& flag, bool inside) {
    flag = inside;
    // Recomputed from both flags, so leaving the box while the pointer is in the button still
    // counts as hovered. Focus is carried over unchanged, and returning false lets the event go on
    // to other handlers.
    setState({.hovered = pointerInBox_ || pointerInButton_, .focusWithin = state_.focusWithin});
    return false;
  };
  hover_.signal_enter_notify_event().connect([this, follow](GdkEventCrossing*) { return follow(pointerInBox_, true); },
                                             false);
  hover_.signal_leave_notify_event().connect(
      [this, follow](GdkEventCrossing* event) {
        // An inferior crossing means the pointer went into a child window of the box, so it is
        // still inside the row.
        return event->detail == GDK_NOTIFY_INFERIOR ? false : follow(pointerInBox_, false);
      },
      false);
  menu_.signal_enter_notify_event().connect(
      [this, follow](GdkEventCrossing*) { return follow(pointerInButton_, true); }, false);
  menu_.signal_leave_notify_event().connect(
      [this, follow](GdkEventCrossing*) { return follow(pointerInButton_, false); }, false);
  // The child is null when focus leaves the row's contents. The connection is kept so that the
  // destructor can cut it.
  focusChild_ = signal_set_focus_child().connect(
      [this](Gtk::Widget* child) { setState({.hovered = state_.hovered, .focusWithin = child != nullptr}); });

  box_.set_spacing(desktop ? 8 : 12);
  box_.set_margin_start(desktop ? 8 : 10);
  box_.set_margin_end(desktop ? 4 : 6);
  if (!desktop) {
    box_.set_margin_top(6);
    box_.set_margin_bottom(6);
  }
  title_.set_name("sidebar-album-title");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  // The host decides the sidebar's width; a long title never widens it.
  title_.set_max_width_chars(1);
  title_.get_style_context()->add_class("sidebar-row-title");
  marks_.set_spacing(desktop ? 3 : 4);
  // Keeps the show_all() below from showing an empty marks box, whose visibility is left to
  // rebuildMarks().
  marks_.set_no_show_all(true);

  menu_.set_name("sidebar-album-menu");
  menu_.get_style_context()->add_class("sidebar-album-menu");
  menu_.set_relief(Gtk::RELIEF_NONE);
  // A mouse click doesn't move keyboard focus to the button, so clicking alone doesn't set
  // focusWithin.
  menu_.set_focus_on_click(false);
  menu_.set_valign(Gtk::ALIGN_CENTER);
  menu_.set_halign(Gtk::ALIGN_END);
  menu_.set_size_request(24, 24);
  auto* dots = Gtk::manage(new Gtk::Image());
  dots->set_from_icon_name("view-more-horizontal-symbolic", Gtk::ICON_SIZE_MENU);
  dots->set_pixel_size(16);
  menu_.add(*dots);
  bindTooltip(scope_, menu_, [this] { return catalogueOf(scope_).albumMenuTooltip(); });
  bindAccessibleName(scope_, menu_, [this] { return catalogueOf(scope_).albumMenuTooltip(); });
  menu_.signal_clicked().connect([this] {
    if (onMenu_) onMenu_(*this, menu_);
  });

  box_.pack_start(thumbnail_, false, false);
  // On the desktop the count and the menu button share one slot, the button laid over the count,
  // with a minimum width of 28 so that swapping them doesn't shift the title. In the drawer the
  // marks sit under the title, the button has its own place and the count isn't packed at all.
  if (desktop) {
    titleLine_.set_spacing(6);
    titleLine_.pack_start(title_, true, true);
    titleLine_.pack_start(marks_, false, false);
    box_.pack_start(titleLine_, true, true);
    count_.set_name("sidebar-album-count");
    count_.set_halign(Gtk::ALIGN_END);
    count_.set_valign(Gtk::ALIGN_CENTER);
    slot_.add(count_);
    slot_.add_overlay(menu_);
    slot_.set_size_request(28, -1);
    box_.pack_start(slot_, false, false);
    set_size_request(-1, kDesktopRowHeight);
  } else {
    texts_.set_valign(Gtk::ALIGN_CENTER);
    texts_.set_spacing(2);
    texts_.pack_start(title_, false, false);
    texts_.pack_start(marks_, false, false);
    box_.pack_start(texts_, true, true);
    box_.pack_start(menu_, false, false);
  }
  hover_.add(box_);
  add(hover_);
  show_all();
  // setState() ignores an unchanged state, so the starting opacities have to be applied here.
  applyState();
}

SidebarAlbumRow::~SidebarAlbumRow() {
  // Cut before the member widgets are destroyed, since focus changes during teardown could
  // otherwise call setState() on a half-destroyed row.
  focusChild_.disconnect();
}

void SidebarAlbumRow::setFacts(const SidebarAlbumFacts& facts) {
  // factsSet_ lets the first call through even when the facts equal the default ones.
  if (factsSet_ && facts == facts_) return;
  // Must be worked out before facts_ is overwritten. A change of title or count alone leaves the
  // existing mark widgets in place.
  const bool marksChanged = !factsSet_ || facts.shared != facts_.shared || facts.sharedRole != facts_.sharedRole ||
                            facts.isPinned != facts_.isPinned || facts.isFavorite != facts_.isFavorite;
  facts_ = facts;
  factsSet_ = true;
  title_.set_text(facts_.title);
  set_tooltip_text(facts_.title);
  count_.set_text(std::to_string(facts_.itemCount));
  thumbnail_.setPath(facts_.previewPath);
  auto style = get_style_context();
  if (facts_.highlighted) {
    style->add_class(sidebar_class::marked);
  } else {
    style->remove_class(sidebar_class::marked);
  }
  if (marksChanged) rebuildMarks();
}

// Starts from nothing each time, taking the old images out of the box before freeing them. A
// shared, pinned album with a role gets two marks of 11 pixels on the desktop, where the role is
// left out, and three of 12 in the drawer.
void SidebarAlbumRow::rebuildMarks() {
  for (auto& mark : markImages_) marks_.remove(*mark);
  markImages_.clear();
  const int size = desktop_ ? 11 : 12;
  // The label closures capture this reference instead of the row, so they depend on the scope's
  // lifetime and not on the row's.
  LocaleScope& scope = scope_;
  if (facts_.shared)
    addMark(scope, marks_, markImages_, "system-users-symbolic", size,
            [&scope] { return catalogueOf(scope).sharedAlbumLabel(); });
  if (!desktop_ && facts_.sharedRole) {
    // The role is copied into the closure, so the label doesn't read facts_ later.
    addMark(scope, marks_, markImages_, "security-high-symbolic", size,
            [&scope, role = *facts_.sharedRole] { return shareRoleLabel(catalogueOf(scope), role); });
  }
  if (facts_.isPinned)
    addMark(scope, marks_, markImages_, "view-pin-symbolic", size,
            [&scope] { return catalogueOf(scope).pinAlbumAction(); });
  if (facts_.isFavorite)
    addMark(scope, marks_, markImages_, "starred-symbolic", size,
            [&scope] { return catalogueOf(scope).favoriteAlbumAction(); });
  // With no marks the box is hidden, so it takes neither room nor spacing.
  marks_.set_visible(!markImages_.empty());
}

void SidebarAlbumRow::setState(DesktopAlbumRowState state) {
  // Crossing events often repeat the same state; those stop here.
  if (state == state_) return;
  state_ = state;
  applyState();
}

// Swaps the two by opacity, not visibility, so both keep their allocation and the transparent
// button still receives the pointer events that the hover tracking relies on. A drawer row returns
// early and its button stays visible.
void SidebarAlbumRow::applyState() {
  if (!desktop_) return;
  const bool active = state_.active();
  count_.set_opacity(active ? 0.0 : 1.0);
  menu_.set_opacity(active ? 1.0 : 0.0);
}

}  // namespace lumarex::ui
