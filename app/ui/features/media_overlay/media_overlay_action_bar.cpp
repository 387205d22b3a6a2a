/*
 * Draws the viewer's action row and runs its overflow menu. Each change of props or language
 * throws the row's widgets away and builds them anew from props_, while the menu is a separate
 * panel handed to the app root's menu layer. menuOpen_ and menu_ mirror that panel's state and are
 * reset by its close callback. The button and menu handlers look up their callbacks in props_ when
 * they are clicked, so they follow an update.
 */
#include "ui/features/media_overlay/media_overlay_action_bar.hpp"

#include <gtkmm/separator.h>

#include "ui/features/media_overlay/media_overlay_menu_host.hpp"
#include "ui/features/media_overlay/media_overlay_style.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

constexpr int kEntryHeight = 48;
constexpr int kDividerHeight = 16;

// Used for both the glass and its shadow, so the two keep the same shape. The border is white at
// 20 %: 0x33 is 51 of 255.
GlassPanelOptions capsule() {
  GlassPanelOptions options;
  options.padding = 4;
  options.radius = 999;
  options.border = Color(0x33FFFFFF);
  return options;
}

}  // namespace

MediaOverlayActionBar::MediaOverlayActionBar(LocaleScope& scope, MediaOverlayActionBarProps props)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      scope_(scope),
      props_(std::move(props)),
      row_(Gtk::ORIENTATION_HORIZONTAL, 2),
      glass_(row_, capsule()),
      shadow_(capsule()) {
  ensureMediaOverlayStyles();
  set_name("media-overlay-action-bar");
  get_style_context()->add_class("media-overlay");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_END);
  // The surface's light tint: the theme's surface, mostly see-through.
  tint_ = Gtk::CssProvider::create();
  tint_->load_from_data(".lumarex-glass-panel { background-color: alpha(@lumarex_surface, 0.22); box-shadow: none; }");
  // Added to this panel's own style context, so other glass panels keep their background.
  glass_.get_style_context()->add_provider(tint_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 3);
  pack_start(glass_, false, false);
  // The text itself is ignored; the binding is there for its callback, which rebuilds the row so
  // that tooltips and accessible names come from the current catalogue.
  bindText(
      scope_, *this, [this](const std::string&) { rebuild(); }, [] { return std::string(); });
  show_all();
}

MediaOverlayActionBar::~MediaOverlayActionBar() {
  // Nothing of ours is called from here on.
  life_.revoke();
  // Closing can run the callback given to openMenuAt. It finds the token revoked and returns
  // before touching the bar or reporting a cancelled menu.
  closeMenu();
}

void MediaOverlayActionBar::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Has to follow the base call, which is what gives the glass its new place.
  shadow_.extendClip(*this, glass_);
}

bool MediaOverlayActionBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Painted before the children are drawn, so the shadow lies beneath the glass.
  shadow_.paint(cr, *this, glass_);
  return Gtk::Box::on_draw(cr);
}

// Replaces the buttons, so a reference from addButton does not survive this call. A menu that is
// open keeps the entries it was built with.
void MediaOverlayActionBar::update(MediaOverlayActionBarProps props) {
  props_ = std::move(props);
  rebuild();
}

Gtk::Button& MediaOverlayActionBar::addButton(const char* name, std::string_view icon, std::string tooltip,
                                              std::function<void()> action, Color color) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_name(name);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_focus_on_click(false);
  // release() gives up the unique_ptr's ownership and manage() passes it to the button the icon is
  // added to.
  auto* image = Gtk::manage(makeOverlayIcon(icon, 22, color).release());
  button->add(*image);
  // A provider on a style context does not reach child widgets, so the button and its icon each
  // need it.
  applyInk(*button);
  applyInk(*image);
  button->set_tooltip_text(tooltip);
  if (auto accessible = button->get_accessible()) accessible->set_name(tooltip);
  button->signal_clicked().connect([action = std::move(action)] {
    if (action) action();
  });
  row_.pack_start(*button, false, false);
  return *button;
}

void MediaOverlayActionBar::rebuild() {
  const auto& text = catalogueOf(scope_);
  const auto& flags = props_.flags;
  for (Gtk::Widget* child : row_.get_children()) row_.remove(*child);
  // The button it pointed to has just been removed; openMenu and closeMenu test for null.
  menuButton_ = nullptr;
  ink_.reset();
  // The ink must be ready before the first addButton call, which applies it to the new widgets.
  if (props_.ink) {
    ink_ = Gtk::CssProvider::create();
    const std::string color = cssColor(*props_.ink);
    ink_->load_from_data("* { color: " + color + "; } separator { background-color: alpha(" + color + ", 0.4); }");
  }
  const Color white(0xFFFFFFFF);

  addButton("media-overlay-share", "emblem-shared-symbolic", text.shareMediaAction(), [this] {
    if (props_.onShare) props_.onShare();
  });
  if (flags.showSlideshow) {
    addButton("media-overlay-slideshow",
              flags.slideshowRunning ? "media-playback-pause-symbolic" : "x-office-presentation-symbolic",
              (text.*slideshowText(flags.slideshowRunning))(), [this] {
                if (props_.onToggleSlideshow) props_.onToggleSlideshow();
              });
  }
  // Kept because the menu is anchored to this button; the same button opens and closes it.
  menuButton_ = &addButton("media-overlay-menu", "view-more-horizontal-symbolic", text.mediaActionsMenuTooltip(),
                           [this] { menuOpen_ ? closeMenu() : openMenu(); });
  addButton("media-overlay-info", "dialog-information-symbolic", text.showMediaInfoAction(), [this] {
    if (props_.onShowInfo) props_.onShowInfo();
  });
  // A filled heart keeps its own colour whatever the ink is; the outline takes the ink, or white
  // when there is none.
  if (flags.showFavorite) {
    addButton(
        "media-overlay-favorite", flags.isFavorite ? "heart-filled" : "heart-outline",
        (text.*favoriteText(flags.isFavorite))(),
        [this] {
          if (props_.onToggleFavorite) props_.onToggleFavorite();
        },
        flags.isFavorite ? kFavoriteHeartColor : props_.ink.value_or(white));
  }
  if (props_.positionLabel) {
    auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL));
    divider->get_style_context()->add_class("media-overlay-divider");
    divider->set_margin_top(8);
    divider->set_margin_bottom(8);
    divider->set_margin_start(4);
    applyInk(*divider);
    row_.pack_start(*divider, false, false);
    auto* label = Gtk::manage(new Gtk::Label(*props_.positionLabel));
    label->set_name("media-overlay-position");
    label->get_style_context()->add_class("media-overlay-strong");
    label->set_margin_start(6);
    label->set_margin_end(10);
    applyInk(*label);
    row_.pack_start(*label, false, false);
  }
  // The widgets are new and start hidden, and the constructor's show_all does not cover later
  // rebuilds.
  row_.show_all();
}

void MediaOverlayActionBar::applyInk(Gtk::Widget& widget) {
  if (ink_) widget.get_style_context()->add_provider(ink_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 5);
}

void MediaOverlayActionBar::openMenu() {
  if (menuOpen_ || menuButton_ == nullptr) return;
  auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->set_name("media-overlay-overflow-menu");
  panel->get_style_context()->add_class("media-overlay-menu");
  // Tells a choice from a cancel. A click sets it before closing, so the close callback skips
  // onMenuCanceled; a menu closed without a choice leaves it false and reports the cancel.
  auto chosen = std::make_shared<bool>(false);
  LifeToken alive = life_.token();
  for (const auto& entry : overflowEntries(props_.flags)) {
    if (entry.dividerBefore) {
      auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
      divider->set_margin_top(kDividerHeight / 2);
      // 8 above and 7 below leave 1 of the 16 for the line itself.
      divider->set_margin_bottom(kDividerHeight / 2 - 1);
      panel->pack_start(*divider, false, false);
    }
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_name("media-overlay-menu-" + std::string(actionName(entry.action)));
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(-1, kEntryHeight);
    if (entry.danger) button->get_style_context()->add_class("danger");
    auto* label = Gtk::manage(new Gtk::Label());
    // An open menu follows a change of language like the rest of the screen.
    bindLabel(scope_, *label, [&scope = scope_, text = entry.text] { return (catalogueOf(scope).*text)(); });
    label->set_xalign(0.0f);
    button->add(*label);
    button->signal_clicked().connect([this, alive, chosen, action = entry.action] {
      // Closing destroys this button and its slot: keep what is needed.
      const LifeToken still = alive;
      const MediaOverflowAction picked = action;
      if (!still) return;
      *chosen = true;
      closeMenu();
      // Closing may have led to the bar's destruction, so the local token is tested again before
      // props_ is read.
      if (!!still && props_.onOverflowSelected) props_.onOverflowSelected(picked);
    });
    panel->pack_start(*button, false, false);
  }
  // Taken before the panel is moved away; closeMenu later uses the pointer to recognise its own
  // menu.
  Gtk::Widget* shown = panel.get();
  const bool opened = openMenuAt(*menuButton_, std::move(panel), 0, 0, 8, [this, alive, chosen] {
    if (!alive) return;
    menuOpen_ = false;
    menu_ = nullptr;
    if (!*chosen && props_.onMenuCanceled) props_.onMenuCanceled();
  });
  // On failure no state has changed yet and onMenuOpened is not called.
  if (!opened) return;
  menuOpen_ = true;
  menu_ = shown;
  if (props_.onMenuOpened) props_.onMenuOpened();
}

void MediaOverlayActionBar::closeMenu() {
  if (!menuOpen_) return;
  AppRoot* root = menuButton_ ? appRootAbove(*this) : nullptr;
  // The menu layer may by now show another widget's menu, which must not be closed from here. In
  // that case, or without a root, only the bar's own state is reset.
  if (root != nullptr && root->menus().menu() == menu_) {
    root->menus().close();
  } else {
    menuOpen_ = false;
    menu_ = nullptr;
  }
}

}  // namespace lumarex::ui
