/*
 * Builds the viewer's top bar on the overlay bar and decides which menu entries an item gets. The
 * entries are worked out from the current props at the moment the menu opens, so an update while
 * it is open does not change the panel on screen. The open flag and the panel pointer are shared
 * by opening, closing and the callback that runs when the menu goes away. Callbacks hold a life
 * token, because a press or a closing menu may reach them after the bar has gone.
 */
#include "ui/features/viewer/media_viewer_top_bar.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ui/features/media_overlay/media_overlay_menu_host.hpp"
#include "ui/features/media_overlay/media_overlay_style.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {
// A minimum height: it goes into a size request, so an entry with taller text can still grow.
constexpr int kEntryHeight = 40;
}

// Starts from the info entry, which has no condition, and appends the rest in menu order. An album
// photo with the default facts gets info, rotate, crop, resize, tags and cover; an album item that
// is not an image gets info and tags.
std::vector<MediaViewerTopMenuEntry> topMenuEntries(const MediaViewerTopMenuFacts& facts) {
  std::vector<MediaViewerTopMenuEntry> entries{
      {MediaViewerTopMenuAction::showInfo, &AppLocalizations::showMediaInfoAction}};
  if (facts.isImage && facts.mayChangeTheFile) {
    entries.push_back({MediaViewerTopMenuAction::rotateOrFlip, &AppLocalizations::mediaRotateFlipMenuLabel});
    entries.push_back({MediaViewerTopMenuAction::crop, &AppLocalizations::mediaCropMenuLabel});
    entries.push_back({MediaViewerTopMenuAction::resize, &AppLocalizations::mediaResizeMenuLabel});
  }
  if (facts.isImage && facts.wallpaperAvailable)
    entries.push_back({MediaViewerTopMenuAction::setAsWallpaper, &AppLocalizations::setAsWallpaperAction});
  if (!facts.openedFromOutside)
    entries.push_back({MediaViewerTopMenuAction::manageTags, &AppLocalizations::mediaTagsMenuLabel});
  if (!facts.openedFromOutside && facts.isImage) {
    // The text changes with the cover state but the action does not, so whoever handles it must
    // find out for itself whether to set or remove the cover.
    entries.push_back({MediaViewerTopMenuAction::setCoverImage, facts.isAlbumCover
                                                                    ? &AppLocalizations::removeAlbumCoverAction
                                                                    : &AppLocalizations::setAlbumCoverAction});
  }
  return entries;
}

// These names end up in the entries' widget names, such as media-viewer-menu-crop.
std::string_view actionName(MediaViewerTopMenuAction action) {
  switch (action) {
    case MediaViewerTopMenuAction::showInfo:
      return "info";
    case MediaViewerTopMenuAction::rotateOrFlip:
      return "rotate";
    case MediaViewerTopMenuAction::crop:
      return "crop";
    case MediaViewerTopMenuAction::resize:
      return "resize";
    case MediaViewerTopMenuAction::setAsWallpaper:
      return "wallpaper";
    case MediaViewerTopMenuAction::manageTags:
      return "tags";
    case MediaViewerTopMenuAction::setCoverImage:
      return "cover";
  }
  return "";
}

// Static, since the constructor calls it for the base class before this class has any members.
MediaOverlayTopBarProps MediaViewerTopBar::overlayProps(const MediaViewerTopBarProps& props, Gtk::Widget* menu,
                                                        std::function<void()> onBack) {
  return {.title = props.title,
          .subtitle = props.subtitle,
          .horizontalPadding = props.horizontalPadding,
          .safeInsets = {},
          .onBack = std::move(onBack),
          .menu = menu};
}

// The base starts without a menu button or back action, as neither the button nor the life guard
// exists yet; the update at the end supplies both.
MediaViewerTopBar::MediaViewerTopBar(LocaleScope& scope, MediaViewerTopBarProps props)
    : MediaOverlayTopBar(scope, overlayProps(props, nullptr, {})), scope_(scope), props_(std::move(props)) {
  set_name("media-viewer-top-bar");
  menuButton_ = std::make_unique<Gtk::Button>();
  menuButton_->set_name("media-viewer-menu");
  menuButton_->set_relief(Gtk::RELIEF_NONE);
  menuButton_->set_focus_on_click(false);
  menuButton_->set_valign(Gtk::ALIGN_CENTER);
  menuButton_->add(*Gtk::manage(makeOverlayIcon("open-menu-symbolic", 24).release()));
  menuButton_->show_all();
  bindTooltip(scope_, *menuButton_, [this] { return catalogueOf(scope_).mediaViewerMoreMenuTooltip(); });
  bindAccessibleName(scope_, *menuButton_, [this] { return catalogueOf(scope_).mediaViewerMoreMenuTooltip(); });
  menuButton_->signal_clicked().connect([this] { menuOpen_ ? closeMenu() : openMenu(); });
  update(props_);
}

MediaViewerTopBar::~MediaViewerTopBar() {
  // Revoked before closing, so that the menu's close callback finds its token dead and does not
  // call the owner from a bar being destroyed.
  life_.revoke();
  closeMenu();
  // The menu button goes before the bar that holds it.
  MediaOverlayTopBar::update(overlayProps(props_, nullptr, {}));
}

void MediaViewerTopBar::update(MediaViewerTopBarProps props) {
  props_ = std::move(props);
  LifeToken alive = life_.token();
  // The owner's back action is looked up at the press, not copied here.
  MediaOverlayTopBar::update(overlayProps(props_, menuButton_.get(), [this, alive] {
    if (alive && props_.onBack) props_.onBack();
  }));
}

void MediaViewerTopBar::openMenu() {
  if (menuOpen_) return;
  auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->set_name("media-viewer-top-menu");
  panel->get_style_context()->add_class("media-overlay-menu");
  // Shared by the entries and the close callback to tell a choice from a dismissal.
  auto chosen = std::make_shared<bool>(false);
  LifeToken alive = life_.token();
  for (const auto& entry : topMenuEntries(props_.menu)) {
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_name("media-viewer-menu-" + std::string(actionName(entry.action)));
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(-1, kEntryHeight);
    auto* label = Gtk::manage(new Gtk::Label());
    // Captures the scope and the member pointer but not the bar or the loop's entry, so the text
    // can be fetched again later.
    bindLabel(scope_, *label, [&scope = scope_, text = entry.text] { return (catalogueOf(scope).*text)(); });
    label->set_xalign(0.0f);
    button->add(*label);
    button->signal_clicked().connect([this, alive, chosen, action = entry.action] {
      // Closing destroys this button and its slot: keep what is needed.
      const LifeToken still = alive;
      const MediaViewerTopMenuAction picked = action;
      if (!still) return;
      *chosen = true;
      // The choice is already marked, so the close callback does not report a dismissal as well.
      closeMenu();
      if (!!still && props_.onSelected) props_.onSelected(picked);
    });
    panel->pack_start(*button, false, false);
  }
  panel->show_all();
  Gtk::Widget* shown = panel.get();
  const bool opened = openMenuAt(*menuButton_, std::move(panel), 0, 0, 8, [this, alive, chosen] {
    if (!alive) return;
    menuOpen_ = false;
    menu_ = nullptr;
    if (!*chosen && props_.onMenuDismissed) props_.onMenuDismissed();
  });
  // A menu that did not open leaves the state closed and reports nothing.
  if (!opened) return;
  menuOpen_ = true;
  menu_ = shown;
  if (props_.onMenuOpened) props_.onMenuOpened();
}

// Closes the root's menu if it is still this bar's panel; the close callback then resets the
// state. If the root is gone or shows another menu, that one is left alone and just this bar's
// state is reset.
void MediaViewerTopBar::closeMenu() {
  if (!menuOpen_) return;
  AppRoot* root = appRootAbove(*this);
  if (root != nullptr && root->menus().menu() == menu_) {
    root->menus().close();
  } else {
    menuOpen_ = false;
    menu_ = nullptr;
  }
}

}  // namespace lumarex::ui
