/*
 * Lays out one settings row: a text block and a control, side by side or stacked.
 * SettingsOptionRow builds the text block from its parameters and hands it with the control to a
 * SettingsRowArrangement, a container that does its own measuring. There place() computes both
 * boxes for a width, and the height request as well as the allocation go through it, so the two
 * agree for the same width. Positions from place() are relative to the row and are shifted to the
 * allocation at the end.
 */
#include "ui/features/settings/settings_option_row.hpp"

#include <algorithm>
#include <cmath>

#include "ui/features/settings/settings_text.hpp"

namespace lumarex::ui {
namespace {

int naturalWidth(Gtk::Widget& widget) {
  int minimum = 0, natural = 0;
  widget.get_preferred_width(minimum, natural);
  return natural;
}
int minimumWidth(Gtk::Widget& widget) {
  int minimum = 0, natural = 0;
  widget.get_preferred_width(minimum, natural);
  return minimum;
}
// A width of 0 or less is raised to 1, as text may be left with no room.
int heightFor(Gtk::Widget& widget, int width) {
  int minimum = 0, natural = 0;
  widget.get_preferred_height_for_width(std::max(width, 1), minimum, natural);
  return natural;
}

}  // namespace

SettingsRowArrangement::SettingsRowArrangement(Gtk::Widget* text, Gtk::Widget* control, SettingsControlKind kind,
                                               int dropdownWidth)
    : text_(text), control_(control), kind_(kind), dropdownWidth_(dropdownWidth) {
  // Without a window of its own the container draws in its parent's, which is why
  // on_size_allocate() adds the allocation's origin to the children's positions.
  set_has_window(false);
  set_redraw_on_allocate(false);
  if (text_ != nullptr) text_->set_parent(*this);
  if (control_ != nullptr) control_->set_parent(*this);
}

SettingsRowArrangement::~SettingsRowArrangement() {
  // The pointer is cleared before the child is unparented, so a walk over the children in between
  // does not meet one that is leaving.
  if (text_ != nullptr) std::exchange(text_, nullptr)->unparent();
  if (control_ != nullptr) std::exchange(control_, nullptr)->unparent();
}

// The two children are set in the constructor only; adding another has no effect.
void SettingsRowArrangement::on_add(Gtk::Widget*) {}

void SettingsRowArrangement::on_remove(Gtk::Widget* child) {
  if (child == text_)
    text_ = nullptr;
  else if (child == control_)
    control_ = nullptr;
  else
    return;
  child->unparent();
  queue_resize();
}

// GTK reaches the children through this, for example to draw them or in show_all(). Both pointers
// are copied first because the callback may remove a child, and on_remove() then clears the
// member.
void SettingsRowArrangement::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  Gtk::Widget* text = text_;
  Gtk::Widget* control = control_;
  if (text != nullptr) callback(text->gobj(), data);
  if (control != nullptr) callback(control->gobj(), data);
}

GType SettingsRowArrangement::child_type_vfunc() const {
  return Gtk::Widget::get_type();
}

Gtk::SizeRequestMode SettingsRowArrangement::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

int SettingsRowArrangement::gap() const {
  return kind_ == SettingsControlKind::toggle ? 16 : 24;
}

// With one part missing or hidden there is no pair, and the other has the row to itself. A block
// control is stacked at any width; a dropdown is stacked at 559 and beside the texts at 560.
bool SettingsRowArrangement::sideBySideAt(int width) const {
  if (!shown(control_) || !shown(text_)) return false;
  if (kind_ == SettingsControlKind::toggle) return true;
  return width >= kWideFrom && (kind_ == SettingsControlKind::dropdown || kind_ == SettingsControlKind::inline_);
}

// The minimum assumes stacking, so it is the wider of the two parts, except for toggles, which
// never stack. Example: texts of at least 100 and a control of 40 need 100 + 16 + 40 = 156 as a
// toggle row but 100 as an inline one. The natural width assumes both side by side.
void SettingsRowArrangement::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 0;
  natural = 0;
  const bool text = shown(text_), control = shown(control_);
  if (text) {
    minimum = minimumWidth(*text_);
    natural = naturalWidth(*text_);
  }
  if (control) {
    const int controlMinimum =
        kind_ == SettingsControlKind::dropdown ? std::min(minimumWidth(*control_), 120) : minimumWidth(*control_);
    if (kind_ == SettingsControlKind::toggle && text) {
      minimum += gap() + controlMinimum;
    } else {
      minimum = std::max(minimum, controlMinimum);
    }
    const int controlNatural = kind_ == SettingsControlKind::dropdown ? dropdownWidth_ : naturalWidth(*control_);
    natural = text ? natural + gap() + controlNatural : controlNatural;
  }
  // GTK expects natural to be no less than minimum; a lone dropdown with a dropdownWidth of 100
  // and a minimum of 120 would break that.
  natural = std::max(natural, minimum);
}

// Asked for a height with no width given, the row measures itself at its natural width, but at 560
// at least.
void SettingsRowArrangement::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, unused = 0;
  get_preferred_width_vfunc(unused, width);
  get_preferred_height_for_width_vfunc(std::max(width, kWideFrom), minimum, natural);
}

void SettingsRowArrangement::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = place(width).height;
}

void SettingsRowArrangement::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

// Only measures and returns boxes, changing nothing, so it can run for any number of trial widths
// before the real allocation.
SettingsRowArrangement::Placement SettingsRowArrangement::place(int width) const {
  Placement out;
  const bool text = shown(text_), control = shown(control_);
  auto box = [](int x, int y, int w, int h) {
    Gtk::Allocation a;
    a.set_x(x);
    a.set_y(y);
    a.set_width(std::max(w, 1));
    a.set_height(std::max(h, 1));
    return a;
  };
  if (!control) {
    if (text) {
      const int h = heightFor(*text_, width);
      out.text = box(0, 0, width, h);
      out.height = h;
    }
    return out;
  }
  const int controlNatural = naturalWidth(*control_);
  const int controlMinimum = minimumWidth(*control_);
  if (!text) {
    const int w = kind_ == SettingsControlKind::dropdown ? width : std::clamp(controlNatural, controlMinimum, width);
    const int h = heightFor(*control_, w);
    out.control = box(0, 0, w, h);
    out.height = h;
    return out;
  }
  if (sideBySideAt(width)) {
    int w = controlNatural;
    // Example at width 600: an inline control with a natural width of 300 is cut to 270, leaving
    // 600 - 24 - 270 = 306 for the texts. The default dropdown width of 280 is never cut here, as
    // half of 560 is already 280; a dropdownWidth of 400 would become 300.
    if (kind_ == SettingsControlKind::inline_) w = std::min(controlNatural, static_cast<int>(0.45 * width));
    if (kind_ == SettingsControlKind::dropdown) w = std::min(static_cast<int>(0.5 * width), dropdownWidth_);
    // Applied last, so the control's minimum wins over its share and the texts get what is left.
    w = std::max(w, controlMinimum);
    const int textWidth = std::max(width - gap() - w, 1);
    const int textHeight = heightFor(*text_, textWidth);
    const int controlHeight = heightFor(*control_, w);
    out.height = std::max(textHeight, controlHeight);
    // The lower part is centred against the higher one: with heights 40 and 30 the control starts
    // at 5.
    out.text = box(0, (out.height - textHeight) / 2, textWidth, textHeight);
    out.control = box(width - w, (out.height - controlHeight) / 2, w, controlHeight);
    return out;
  }
  const int textHeight = heightFor(*text_, width);
  const int w = kind_ == SettingsControlKind::dropdown ? width : std::clamp(controlNatural, controlMinimum, width);
  const int controlHeight = heightFor(*control_, w);
  out.text = box(0, 0, width, textHeight);
  // Example: texts 40 high and a control of 30 put the control at 52 and make the row 82 high.
  out.control = box(0, textHeight + 12, w, controlHeight);
  out.height = textHeight + 12 + controlHeight;
  return out;
}

void SettingsRowArrangement::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const Placement placement = place(allocation.get_width());
  auto shift = [&allocation](Gtk::Allocation a) {
    a.set_x(a.get_x() + allocation.get_x());
    a.set_y(a.get_y() + allocation.get_y());
    return a;
  };
  if (shown(text_)) {
    Gtk::Allocation a = shift(placement.text);
    text_->size_allocate(a);
  }
  if (shown(control_)) {
    Gtk::Allocation a = shift(placement.control);
    control_->size_allocate(a);
  }
}

SettingsOptionRow::SettingsOptionRow(SettingsOptionRowParams params) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureSettingsStyles();
  set_name("SettingsOptionRow");
  set_margin_top(4);
  set_margin_bottom(4);
  set_size_request(-1, 28);
  const bool toggle = params.kind == SettingsControlKind::toggle;
  const bool hasTitle = !params.title.empty() || params.titleView != nullptr;
  const bool hasDescription = !params.description.empty();
  const bool textDetails = params.details != nullptr && !toggle;

  // With nothing to say text_ stays null, so the arrangement gives the control the whole row and
  // setEnabled() has nothing to dim.
  if (hasTitle || hasDescription || textDetails) {
    text_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text_->set_name("SettingsOptionRow texts");
    text_->set_valign(Gtk::ALIGN_CENTER);
    if (params.titleView != nullptr) {
      // Only a plain label is given the title style; any other view is packed as it is and must
      // style its own texts. title_ stays null in both cases.
      if (auto* label = dynamic_cast<Gtk::Label*>(params.titleView))
        applySettingsText(*label, SettingsTextStyle::title);
      text_->pack_start(*params.titleView, false, false);
    } else if (!params.title.empty()) {
      title_ = makeSettingsLabel(SettingsTextStyle::title, "SettingsOptionRow title");
      title_->set_text(params.title);
      text_->pack_start(*title_, false, false);
    }
    if (hasDescription) {
      description_ = makeSettingsLabel(SettingsTextStyle::description, "SettingsOptionRow description");
      description_->set_text(params.description);
      if (hasTitle) description_->set_margin_top(2);
      text_->pack_start(*description_, false, false);
    }
    if (textDetails) {
      if (hasTitle || hasDescription) params.details->set_margin_top(6);
      text_->pack_start(*params.details, false, false);
    }
  }
  arrangement_ = Gtk::manage(new SettingsRowArrangement(text_, params.control, params.kind, params.dropdownWidth));
  Gtk::Widget* arranged = arrangement_;
  // The wrapper gets the arrangement before it has a parent and must place it inside the widget it
  // returns, as only that widget is packed.
  if (toggle && params.rowWrapper) arranged = params.rowWrapper(*arrangement_);
  pack_start(*arranged, false, false);
  if (toggle && params.details != nullptr) {
    params.details->set_margin_top(6);
    pack_start(*params.details, false, false);
  }
  if (params.footer != nullptr) {
    params.footer->set_margin_top(8);
    pack_start(*params.footer, false, false);
  }
  // This also shows given widgets that were hidden before, unless they are set to ignore
  // show_all().
  show_all();
  setEnabled(params.enabled);
}

void SettingsOptionRow::setEnabled(bool enabled) {
  if (text_ != nullptr) text_->set_opacity(enabled ? 1.0 : 0.5);
}

}  // namespace lumarex::ui
