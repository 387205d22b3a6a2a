/*
 * Implements a menu button for the viewer's corner and the pill that shows the position beside it.
 * A click measures a freshly built panel, fits it to the space around the button and hands it to
 * the app root's menu layer; choosing an entry closes the menu first and reports the action
 * afterwards. A MediaOverlayMenuController can query and close the menu from outside; it and the
 * button point at each other, and each clears the other's pointer when destroyed.
 */
#include "ui/features/media_overlay/media_overlay_corner_menu.hpp"

#include <gtkmm/scrolledwindow.h>

#include <cmath>

#include "ui/features/media_overlay/media_overlay_menu_host.hpp"
#include "ui/features/media_overlay/media_overlay_style.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

constexpr int kGap = 8;
constexpr int kDividerHeight = 9;
constexpr int kIconSize = 20;

// A panel with a scroller inside; the panel owns the scroller.
class CornerPanel : public GlassPanel {
 public:
  // The base is built before the member, so the scroller is dereferenced before its pointer is
  // moved into scroller_.
  CornerPanel(std::unique_ptr<Gtk::ScrolledWindow> scroller, GlassPanelOptions options)
      : GlassPanel(*scroller, options), scroller_(std::move(scroller)) {}

 private:
  std::unique_ptr<Gtk::ScrolledWindow> scroller_;
};

GlassPanelOptions pillGlass() {
  return {.padding = 2, .radius = 999, .border = Color(0x33FFFFFF)};
}

GlassPanelOptions darkGlass() {
  GlassPanelOptions options;
  options.tint = Color(0x8F000000);  // black at 56 %
  options.radius = 10;
  options.border = Color(0x1FFFFFFF);
  options.padding = 4;
  return options;
}

}  // namespace

MediaOverlayCornerMenu::MediaOverlayCornerMenu(LocaleScope& scope, MediaOverlayCornerMenuProps props)
    : scope_(scope), props_(std::move(props)) {
  ensureMediaOverlayStyles();
  set_name("media-viewer-corner-menu");
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  add(*Gtk::manage(makeOverlayIcon("view-more-horizontal-symbolic", 20).release()));
  bindTooltip(scope_, *this, [this] { return catalogueOf(scope_).mediaActionsMenuTooltip(); });
  bindAccessibleName(scope_, *this, [this] { return catalogueOf(scope_).mediaActionsMenuTooltip(); });
  signal_clicked().connect([this] { toggle(); });
  // bindController takes props_.controller for the previous controller, so the field is emptied
  // first and the new one passed as an argument.
  MediaOverlayMenuController* controller = props_.controller;
  props_.controller = nullptr;
  bindController(controller);
  show_all();
}

MediaOverlayCornerMenu::~MediaOverlayCornerMenu() {
  // Nothing of ours is called from here on.
  life_.revoke();
  close();
  // Leaves the controller without a menu; its isOpen then answers false and its close does
  // nothing.
  bindController(nullptr);
}

MediaOverlayMenuController::~MediaOverlayMenuController() {
  // The controller may go first; the button then must not reach back to it when it is rebound or
  // destroyed.
  if (menu_ != nullptr) menu_->props_.controller = nullptr;
}

bool MediaOverlayMenuController::isOpen() const {
  return menu_ != nullptr && menu_->isOpen();
}

void MediaOverlayMenuController::close() {
  if (menu_ != nullptr) menu_->close();
}

void MediaOverlayCornerMenu::bindController(MediaOverlayMenuController* controller) {
  // The old controller is released only if it still points here, since another button may have
  // taken it over in the meantime.
  if (props_.controller != nullptr && props_.controller->menu_ == this) props_.controller->menu_ = nullptr;
  props_.controller = controller;
  if (controller != nullptr) controller->menu_ = this;
}

void MediaOverlayCornerMenu::update(MediaOverlayCornerMenuProps props) {
  MediaOverlayMenuController* controller = props.controller;
  // Carries the old controller through the move, so that bindController can still release it
  // before taking the new one.
  props.controller = props_.controller;
  props_ = std::move(props);
  bindController(controller);
}

void MediaOverlayCornerMenu::toggle() {
  if (open_) {
    close();
  } else {
    open();
  }
}

void MediaOverlayCornerMenu::open() {
  AppRoot* root = appRootAbove(*this);
  if (root == nullptr) return;
  // Before the button is laid out the previous limits stand.
  int bx = 0, by = 0;
  if (get_mapped() && translate_coordinates(*root, 0, 0, bx, by)) {
    CornerMenuGeometry geometry;
    // The translated y is relative to the app root, like the screen sizes below: a button 32 high
    // at y 700 spans 700 to 732.
    geometry.buttonTop = by;
    geometry.buttonBottom = by + get_allocated_height();
    geometry.screenWidth = root->get_allocated_width();
    geometry.screenHeight = root->get_allocated_height();
    limits_ = cornerMenuLimits(geometry);
  }
  auto panel = buildPanel();
  int minW = 0, natW = 0, minH = 0, natH = 0;
  // Hidden children count for nothing in a size request, so the panel is shown before it is
  // measured.
  panel->show_all();
  panel->get_preferred_width(minW, natW);
  // The width is settled first because the height is asked for that width.
  const int width = static_cast<int>(std::min<double>(natW, limits_.maxWidth));
  panel->get_preferred_height_for_width(width, minH, natH);
  // The minimum is applied last and wins over the limit: a natural height of 600 under a limit of
  // 400 gives 400, but a limit below kCornerMenuMinHeight gives kCornerMenuMinHeight.
  const int height = static_cast<int>(std::max(kCornerMenuMinHeight, std::min<double>(natH, limits_.maxHeight)));
  Gtk::Widget* shown = panel.get();
  LifeToken alive = life_.token();
  // The state is reset before onClose runs, so a handler already finds the menu closed. The token
  // guards against a close that comes after the button is gone.
  const bool opened = openMenuAt(*this, std::move(panel), width, height, kGap, [this, alive] {
    if (!alive) return;
    open_ = false;
    panel_ = nullptr;
    if (props_.onClose) props_.onClose();
  });
  if (!opened) return;
  open_ = true;
  // Remembered so that close can tell this panel from another menu in the same layer.
  panel_ = shown;
  if (props_.onOpen) props_.onOpen();
}

// If the layer still shows this panel, closing it there leaves the reset and onClose to the
// callback from open. Otherwise both are done here, and a menu belonging to another widget is left
// alone.
void MediaOverlayCornerMenu::close() {
  if (!open_) return;
  AppRoot* root = appRootAbove(*this);
  if (root != nullptr && root->menus().menu() == panel_) {
    root->menus().close();
  } else {
    open_ = false;
    panel_ = nullptr;
    if (props_.onClose) props_.onClose();
  }
}

// Builds a new panel on each opening, so the entries match the flags of that moment. The column is
// managed and belongs to the scroller, which the returned panel owns.
std::unique_ptr<Gtk::Widget> MediaOverlayCornerMenu::buildPanel() {
  auto column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  LifeToken alive = life_.token();
  for (const auto& entry : cornerMenuEntries(props_.flags)) {
    if (entry.dividerBefore) {
      auto* divider = Gtk::manage(new Gtk::Box());
      divider->set_name("media-viewer-corner-menu-divider");
      divider->get_style_context()->add_class("media-corner-menu-divider");
      divider->set_size_request(-1, 1);
      // Half of 9 less the line's 1 is 4, above and below: 4 + 1 + 4 = 9.
      divider->set_margin_top((kDividerHeight - 1) / 2);
      divider->set_margin_bottom((kDividerHeight - 1) / 2);
      column->pack_start(*divider, false, false);
    }
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_name("media-viewer-corner-menu-" + std::string(actionName(entry.action)));
    button->set_relief(Gtk::RELIEF_NONE);
    if (entry.danger) button->get_style_context()->add_class("danger");
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    // The icon is given its colour directly, so a dangerous entry needs it here as well as the
    // style class on its button.
    const Color iconColor = entry.danger ? kCornerMenuDangerColor : Color(0xFFFFFFFF);
    row->pack_start(*Gtk::manage(makeOverlayIcon(entry.icon, kIconSize, iconColor).release()), false, false);
    auto* label = Gtk::manage(new Gtk::Label());
    // An open menu follows a change of language like the rest of the screen.
    bindLabel(scope_, *label, [&scope = scope_, text = entry.text] { return (catalogueOf(scope).*text)(); });
    label->set_xalign(0.0f);
    // The panel's width is capped in open, so a long text is cut with an ellipsis.
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_single_line_mode(true);
    row->pack_start(*label, true, true);
    button->add(*row);
    button->signal_clicked().connect([this, alive, action = entry.action] {
      // Closing destroys this button and its slot: keep what is needed.
      const LifeToken still = alive;
      const MediaCornerMenuAction picked = action;
      if (!still) return;
      close();
      // onClose has run by now and may have destroyed the menu button, so the local token is
      // tested again before props_ is read.
      if (!!still && props_.onSelected) props_.onSelected(picked);
    });
    column->pack_start(*button, false, false);
  }
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_name("media-viewer-corner-menu-scroller");
  // No sideways scrolling, so the width follows the entries; a vertical bar appears only when the
  // height limit cuts them off.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // A scroller does not ask for its content's full size by default; without these two lines open
  // would measure too small a panel.
  scroller->set_propagate_natural_height(true);
  scroller->set_propagate_natural_width(true);
  scroller->add(*column);
  auto panel = std::make_unique<CornerPanel>(std::move(scroller), darkGlass());
  panel->set_name("media-viewer-corner-menu-panel");
  panel->get_style_context()->add_class("media-corner-menu");
  return panel;
}

// The menu button comes in by reference and is not managed here, so its ownership is settled by
// the caller.
MediaOverlayPositionPill::MediaOverlayPositionPill(LocaleScope& scope, int position, int count,
                                                   MediaOverlayCornerMenu& cornerMenu)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      scope_(scope),
      position_(position),
      count_(count),
      row_(Gtk::ORIENTATION_HORIZONTAL, 2),
      glass_(row_, pillGlass()),
      shadow_(pillGlass()) {
  ensureMediaOverlayStyles();
  set_name("media-overlay-position-pill");
  get_style_context()->add_class("media-overlay");
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_END);
  tint_ = Gtk::CssProvider::create();
  tint_->load_from_data(std::string(".lumarex-glass-panel { background-color: alpha(@lumarex_surface, 0.22);") +
                        kNoGlassShadow + " }");
  // Styles this panel alone; the same glass class elsewhere is unaffected.
  glass_.get_style_context()->add_provider(tint_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 3);
  label_.set_name("media-overlay-position");
  label_.get_style_context()->add_class("media-overlay-strong");
  label_.set_margin_start(12);
  row_.pack_start(label_, false, false);
  row_.pack_start(cornerMenu, false, false);
  pack_start(glass_, false, false);
  // Used for its callback: a change of language has to renew both the label and its accessible
  // name.
  bindText(
      scope_, *this, [this](const std::string&) { refresh(); }, [] { return std::string(); });
  show_all();
}

void MediaOverlayPositionPill::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Needs the glass's new allocation, which the base call has just set.
  shadow_.extendClip(*this, glass_);
}

bool MediaOverlayPositionPill::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The shadow goes first so that the glass covers it.
  shadow_.paint(cr, *this, glass_);
  return Gtk::Box::on_draw(cr);
}

void MediaOverlayPositionPill::update(int position, int count) {
  position_ = position;
  count_ = count;
  refresh();
}

void MediaOverlayPositionPill::refresh() {
  const auto& text = catalogueOf(scope_);
  // The position is passed on as given, with no offset added, so a caller counting from zero must
  // add one first.
  label_.set_text(text.mediaViewerPosition(position_, count_));
  // Read out as "3 of 12" rather than the slash.
  if (auto accessible = label_.get_accessible())
    accessible->set_name(text.mediaViewerPositionSemantics(position_, count_));
}

}  // namespace lumarex::ui
