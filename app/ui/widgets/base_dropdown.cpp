/*
 * Implements the dropdown's field and its menu by index, leaving values to the typed subclass.
 * setEntries stores the state and refresh redraws the field from it. openMenu builds the panel,
 * hands it to the app root's menu layer, measures it there and moves it into place. A click on an
 * entry closes the menu and reports the index through picked. Closing ends in onMenuClosed, which
 * drops the pointers into the menu, while life tokens stop delayed callbacks from reaching a
 * destroyed field.
 */
#include "ui/widgets/base_dropdown.hpp"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "themes/theme_css.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

BaseDropdownSwatch::BaseDropdownSwatch(Color color, int size) : color_(color) {
  set_size_request(size, size);
  set_valign(Gtk::ALIGN_CENTER);
}

bool BaseDropdownSwatch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double size = std::min(get_allocated_width(), get_allocated_height());
  const double r = size / 2.0;
  // Half a pixel less keeps the outline inside the widget: at size 18 the radius is 8.5, and the 1
  // pixel line covers 8 to 9.
  cr->arc(get_allocated_width() / 2.0, get_allocated_height() / 2.0, r - 0.5, 0, 2 * M_PI);
  setSourceColor(cr, color_);
  // Keeps the path so that the stroke below can reuse it.
  cr->fill_preserve();
  setSourceColor(cr, themeColor(*this, "lumarex_outline"));
  cr->set_line_width(1);
  cr->stroke();
  return true;
}

LeadingFactory swatchLeading(Color color) {
  // Builds a new swatch at each call because a GTK widget can have only one parent; as a managed
  // widget it belongs to the container it is packed into.
  return [color]() -> Gtk::Widget* { return Gtk::manage(new BaseDropdownSwatch(color)); };
}

DropdownField::DropdownField() {
  ensureComponentStyles();
  set_name("BaseDropdown");
  get_style_context()->add_class(component_class::dropdownField);
  set_focus_on_click(true);
  leadingSlot_.set_margin_end(10);
  // A show_all from outside must not reveal an empty slot and its margin; refresh shows it when
  // there is a leading widget.
  leadingSlot_.set_no_show_all(true);
  label_.set_xalign(0.0f);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_single_line_mode(true);
  label_.get_style_context()->add_class(textRoleClass("bodyLarge"));
  label_.set_hexpand(true);
  chevron_.set_pixel_size(18);
  chevron_.set_margin_start(8);
  chevron_.get_style_context()->add_class(css_class::muted);
  row_.pack_start(leadingSlot_, false, false);
  row_.pack_start(label_, true, true);
  row_.pack_start(chevron_, false, false);
  add(row_);
  row_.show_all();
  leadingSlot_.hide();
}

DropdownField::~DropdownField() {
  // Revoked before closing, so that the layer's close callback and any queued idle or frame
  // callback find a dead token and leave the half-destroyed field alone.
  life_.revoke();
  focusVisible_.disconnect();
  closeMenu();
}

void DropdownField::setAccessibleLabel(const std::string& label) {
  if (!label.empty()) get_accessible()->set_name(label);
}

// `selected` is -1 for no selection, otherwise a valid index into `entries`: refresh uses it
// without an upper bound check.
void DropdownField::setEntries(std::vector<Entry> entries, int selected, const std::string& placeholder, bool enabled) {
  const bool countChanged = entries.size() != entries_.size();
  entries_ = std::move(entries);
  selected_ = selected;
  placeholder_ = placeholder;
  enabled_ = enabled;
  // A changed count closes the menu, whose buttons carry indices into the old list. The new state
  // is stored first because closing runs refresh, which reads it.
  if (!enabled_ || countChanged) closeMenu();
  refresh();
}

// Brings the whole field in line with the stored state; it runs after new entries, after opening
// and after closing. The leading widget is made anew each time.
void DropdownField::refresh() {
  for (Gtk::Widget* child : leadingSlot_.get_children()) leadingSlot_.remove(*child);
  if (selected_ >= 0 && entries_[static_cast<std::size_t>(selected_)].leading) {
    Gtk::Widget* leading = entries_[static_cast<std::size_t>(selected_)].leading();
    leadingSlot_.pack_start(*leading, false, false);
    leading->show();
    leadingSlot_.show();
  } else {
    leadingSlot_.hide();
  }
  auto style = label_.get_style_context();
  if (selected_ >= 0) {
    label_.set_text(entries_[static_cast<std::size_t>(selected_)].label);
    style->remove_class(css_class::muted);
  } else {
    label_.set_text(placeholder_);
    style->add_class(css_class::muted);
  }
  chevron_.set_from_icon_name(open_ ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  chevron_.set_pixel_size(18);
  set_sensitive(enabled_);
  set_can_focus(enabled_);
  set_opacity(enabled_ ? 1.0 : 0.5);
  if (open_)
    get_style_context()->add_class(component_class::dropdownOpen);
  else
    get_style_context()->remove_class(component_class::dropdownOpen);
  auto accessible = get_accessible();
  if (accessible) {
    AtkObject* atk = accessible->gobj();
    // Tells assistive technology whether the menu is open, which the chevron shows only to the
    // eye.
    atk_object_notify_state_change(atk, ATK_STATE_EXPANDED, open_);
  }
  updateFocusLook();
}

// Shows the keyboard focus look only when the field has focus and its window currently displays
// focus. Outside a window get_toplevel gives no Gtk::Window, and the class is removed.
void DropdownField::updateFocusLook() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  const bool keyboard = has_focus() && window != nullptr && window->get_focus_visible();
  if (keyboard)
    get_style_context()->add_class(component_class::keyboardFocus);
  else
    get_style_context()->remove_class(component_class::keyboardFocus);
}

bool DropdownField::on_focus_in_event(GdkEventFocus* event) {
  const bool handled = Gtk::Button::on_focus_in_event(event);
  updateFocusLook();
  return handled;
}

bool DropdownField::on_focus_out_event(GdkEventFocus* event) {
  const bool handled = Gtk::Button::on_focus_out_event(event);
  updateFocusLook();
  return handled;
}

void DropdownField::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Button::on_hierarchy_changed(previous);
  // Drops the link to the former window before following the new one. The property needs watching
  // because it can change while the focus stays where it is.
  focusVisible_.disconnect();
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()))
    focusVisible_ = window->property_focus_visible().signal_changed().connect([this] { updateFocusLook(); });
}

void DropdownField::on_unmap() {
  // The menu lives in the app root's layer, not inside the field, so hiding the field would not
  // take it away.
  closeMenu();
  Gtk::Button::on_unmap();
}

// Discards the natural width of the contents, so a long label is ellipsized instead of widening
// the field: minimum 60 and natural 500 give 280, minimum 320 gives 320.
void DropdownField::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Button::get_preferred_width_vfunc(minimum, natural);
  // 280 when the parent leaves it free; a parent that offers less (or more)
  // decides within its own allocation.
  natural = std::max(minimum, 280);
}

bool DropdownField::on_button_press_event(GdkEventButton* event) {
  // Remembers whether this very press closed the menu. The idle callback of onMenuClosed may clear
  // justClosed_ before the button is released, so on_clicked needs its own copy.
  swallowClick_ = justClosed_;
  return Gtk::Button::on_button_press_event(event);
}

void DropdownField::on_clicked() {
  Gtk::Button::on_clicked();
  // Reads and resets the flag in one step, so one click is swallowed and the next opens the menu
  // again.
  if (std::exchange(swallowClick_, false)) return;
  if (!enabled_) return;
  if (open_)
    closeMenu();
  else
    openMenu();
}

AppRoot* DropdownField::root() const {
  for (Gtk::Widget* w = const_cast<DropdownField*>(this)->get_parent(); w != nullptr; w = w->get_parent())
    if (auto* root = dynamic_cast<AppRoot*>(w)) return root;
  return nullptr;
}

void DropdownField::openMenu() {
  // Opening quietly does nothing when the menu is already open, or the field is disabled or not
  // mapped; the same goes for a field outside an AppRoot.
  if (open_ || !enabled_ || !get_mapped()) return;
  AppRoot* appRoot = root();
  if (appRoot == nullptr) return;
  int ax = 0, ay = 0;
  if (!translate_coordinates(*appRoot, 0, 0, ax, ay)) return;
  const double overlayW = appRoot->get_allocated_width();
  const double overlayH = appRoot->get_allocated_height();
  MenuPlacement placement;
  // Left, top, right and bottom in the app root's coordinates: a field of 280 by 44 at (40, 100)
  // gives 40, 100, 320, 144.
  placement.anchor = {static_cast<double>(ax), static_cast<double>(ay), static_cast<double>(ax + get_allocated_width()),
                      static_cast<double>(ay + get_allocated_height())};
  // A field 180 wide asks for a menu of 240, one 300 wide for 300; the constraints below have the
  // last word.
  placement.menuWidth = std::max<double>(get_allocated_width(), kMinMenuWidth);
  placement.direction = get_direction() == Gtk::TEXT_DIR_RTL ? TextDirection::rtl : TextDirection::ltr;
  const MenuConstraints constraints = placement.constraintsForChild(overlayW, overlayH);

  auto menu = buildMenu(constraints.width);
  // buildMenu has just set menuScroll_. The floor of 0 matters because GTK reads -1 as no limit,
  // which a maxHeight of 1 would otherwise produce.
  menuScroll_->set_max_content_height(static_cast<int>(std::max(0.0, constraints.maxHeight - 2)));
  menu->show_all();

  open_ = true;
  menuHadFocus_ = false;
  typeAhead_ = TypeAhead();
  // Taken before `menu` is moved into the layer, which leaves the local pointer empty.
  menu_ = menu.get();
  MenuLayer& layer = appRoot->menus();
  layer.setOutsidePressReachesTarget(true);
  LifeToken alive = life_.token();
  const int width = static_cast<int>(constraints.width);
  layer.open(std::move(menu), 0, 0, width, [this, alive] {
    if (!!alive) onMenuClosed();
  });
  // Measured once it is styled in the window, then placed.
  int minH = 0, natH = 0;
  menu_->get_preferred_height_for_width(width, minH, natH);
  // A natural height of 620 under a limit of 400 gives 400, and the list scrolls.
  const double height = std::min<double>(natH, constraints.maxHeight);
  menu_->set_size_request(width, static_cast<int>(height));
  const MenuPosition at = placement.positionForChild(overlayW, overlayH, constraints.width, height);
  layer.move(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
  refresh();

  // The selected entry (or the first) takes focus, centred in the list.
  const int start = selected_ >= 0 ? selected_ : (entries_.empty() ? -1 : 0);
  if (start >= 0) {
    entryButtons_[static_cast<std::size_t>(start)]->grab_focus();
    // Scrolling needs the sizes of a finished layout, so it waits for a frame. By then the field
    // may be gone or the menu closed, hence both checks.
    addPostFrameCallback(*menu_, [this, alive, start] {
      if (!alive || !open_) return;
      reveal(start, true);
    });
  }
}

void DropdownField::closeMenu() {
  if (!open_) return;
  // Closes the layer only while it still holds this field's menu, so another widget's menu stays
  // open. Otherwise just the field's own state is reset.
  if (AppRoot* appRoot = root(); appRoot != nullptr && appRoot->menus().menu() == menu_) {
    appRoot->menus().close();  // calls onMenuClosed
    return;
  }
  onMenuClosed();
}

void DropdownField::onMenuClosed() {
  // Makes a repeated call do nothing.
  if (!open_) return;
  open_ = false;
  menu_ = nullptr;
  menuScroll_ = nullptr;
  menuColumn_ = nullptr;
  entryButtons_.clear();
  // Focus returns to the field only if an entry had received it, so a menu that never had focus
  // does not take it from elsewhere.
  if (menuHadFocus_ && get_mapped()) grab_focus();
  // Stays set until the main loop is next idle, long enough for the press that closed the menu to
  // reach on_button_press_event.
  justClosed_ = true;
  LifeToken alive = life_.token();
  Glib::signal_idle().connect_once([this, alive] {
    if (!!alive) justClosed_ = false;
  });
  menuHadFocus_ = false;
  refresh();
}

// Returns the panel to the caller as owner; the widgets inside are managed by their parents. As a
// side effect it fills entryButtons_, menuScroll_ and menuColumn_, which stay valid only as long
// as the panel does.
std::unique_ptr<Gtk::Widget> DropdownField::buildMenu(double width) {
  auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->set_name("BaseDropdown menu");
  panel->get_style_context()->add_class(component_class::dropdownMenu);
  panel->set_can_focus(false);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_can_focus(false);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  column->set_margin_top(4);
  column->set_margin_bottom(4);
  column->set_size_request(static_cast<int>(width) - 2, -1);
  entryButtons_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto* entry = Gtk::manage(new Gtk::Button());
    entry->set_name("BaseDropdown entry " + std::to_string(i));
    entry->get_style_context()->add_class(component_class::dropdownEntry);
    entry->set_relief(Gtk::RELIEF_NONE);
    const bool selected = static_cast<int>(i) == selected_;
    if (selected) entry->get_style_context()->add_class(component_class::selected);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    if (entries_[i].leading) {
      Gtk::Widget* leading = entries_[i].leading();
      leading->set_margin_end(10);
      row->pack_start(*leading, false, false);
    }
    auto* label = Gtk::manage(new Gtk::Label(entries_[i].label));
    label->set_xalign(0.0f);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->get_style_context()->add_class(textRoleClass("bodyLarge"));
    row->pack_start(*label, true, true);
    if (selected) {
      auto* check = Gtk::manage(new Gtk::Image());
      check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_MENU);
      check->set_pixel_size(14);
      check->set_margin_start(8);
      row->pack_start(*check, false, false);
    }
    entry->add(*row);
    const int index = static_cast<int>(i);
    LifeToken alive = life_.token();
    entry->signal_clicked().connect([this, alive, index] {
      if (!alive) return;
      closeMenu();
      picked(index);
    });
    // Keys go to the menu's handler before the scroll view's own bindings.
    entry->signal_key_press_event().connect(sigc::mem_fun(*this, &DropdownField::onMenuKey), false);
    // Returning false lets GTK's own focus handling go on.
    entry->signal_focus_in_event().connect([this](GdkEventFocus*) {
      menuHadFocus_ = true;
      return false;
    });
    column->pack_start(*entry, false, false);
    entryButtons_.push_back(entry);
  }
  scroll->add(*column);
  panel->pack_start(*scroll, true, true);
  panel->signal_key_press_event().connect(sigc::mem_fun(*this, &DropdownField::onMenuKey), false);
  menuScroll_ = scroll;
  menuColumn_ = column;
  return panel;
}

// Gives -1 when no entry has focus, a value onMenuKey counts on.
int DropdownField::focusedEntry() const {
  for (std::size_t i = 0; i < entryButtons_.size(); ++i)
    if (entryButtons_[i]->has_focus()) return static_cast<int>(i);
  return -1;
}

void DropdownField::moveTo(int index) {
  // Stops movement at the ends without wrapping: with 5 entries, Down on the last asks for 5 and
  // is ignored.
  if (index < 0 || index >= static_cast<int>(entryButtons_.size())) return;
  reveal(index, false);
  entryButtons_[static_cast<std::size_t>(index)]->grab_focus();
}

// Scrolls so that an entry is visible, either centred or by the smallest move that shows it. With
// a page of 200 and an entry of 40 at 300, centring gives 300 - 80 = 220; from a scroll value of
// 100 the smallest move gives 340 - 200 = 140. An entry already in view causes no scrolling.
void DropdownField::reveal(int index, bool centred) {
  if (menuScroll_ == nullptr || menuColumn_ == nullptr || index < 0 || index >= static_cast<int>(entryButtons_.size()))
    return;
  Gtk::Button* entry = entryButtons_[static_cast<std::size_t>(index)];
  if (!entry->get_realized() || !menuColumn_->get_realized()) return;
  int ex = 0, ey = 0;
  if (!entry->translate_coordinates(*menuColumn_, 0, 0, ex, ey)) return;
  auto adjustment = menuScroll_->get_vadjustment();
  // The translated position starts at the column's own edge, while the scrolled content also
  // includes the margin above it.
  const double y = ey + menuColumn_->get_margin_top();
  const double e = entry->get_allocated_height();
  const double v = adjustment->get_page_size();
  const double p = adjustment->get_value();
  std::optional<double> target;
  if (centred) {
    target = y - (v - e) / 2.0;
  } else if (y < p) {
    target = y;
  } else if (y + e > p + v) {
    target = y + e - v;
  }
  if (!target) return;
  // Centring the first entry can give a negative target, which is raised to the lower end. The
  // inner max keeps the bounds in order, as std::clamp requires, when the content is shorter than
  // the page.
  adjustment->set_value(
      std::clamp(*target, adjustment->get_lower(), std::max(adjustment->get_lower(), adjustment->get_upper() - v)));
}

// Returning true consumes the key; false passes it on to GTK.
bool DropdownField::onMenuKey(GdkEventKey* event) {
  if (event->type != GDK_KEY_PRESS) return false;
  const int n = static_cast<int>(entryButtons_.size());
  const int f = focusedEntry();
  switch (event->keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      // Without a focused entry f is -1, so Down goes to the first.
      moveTo(f + 1);
      return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      // Without a focused entry Up starts at the last; from the first it asks for -1, which moveTo
      // ignores.
      moveTo(f == -1 ? n - 1 : f - 1);
      return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      moveTo(0);
      return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      moveTo(n - 1);
      return true;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      // Tab is consumed, so it closes the menu without also moving the focus onward.
      closeMenu();
      return true;
    default:
      break;
  }
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (c == 0) return false;
  char utf8[8] = {};
  // g_unichar_to_utf8 writes at most 6 bytes and no terminator, so the length is passed along.
  const int length = g_unichar_to_utf8(c, utf8);
  const auto mods = event->state;
  auto character =
      typeAheadCharacter(std::string(utf8, static_cast<std::size_t>(length)), (mods & GDK_CONTROL_MASK) != 0,
                         (mods & (GDK_META_MASK | GDK_SUPER_MASK)) != 0, (mods & GDK_MOD1_MASK) != 0);
  if (!character) return false;
  std::vector<std::string> labels;
  labels.reserve(entries_.size());
  for (const auto& e : entries_) labels.push_back(e.label);
  // The labels keep the order of the entries, so a match can serve directly as a button index.
  // Monotonic time is unaffected by changes to the system clock. The character is consumed even
  // when nothing matches.
  if (auto match = typeAhead_.next(*character, g_get_monotonic_time(), f, labels)) moveTo(*match);
  return true;
}

}  // namespace lumarex::ui
