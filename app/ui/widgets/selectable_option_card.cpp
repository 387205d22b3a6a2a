/*
 * Presents a radio button as a card whose selection is decided by its owner. A user's click only
 * runs the tap callback; the owner answers with setSelected(), which updates the style, GTK's
 * active state and the drawn mark together. GTK reports programmatic changes as clicks too, so the
 * applying_ flag, checked across the whole group, tells these from real taps.
 */
#include "ui/widgets/selectable_option_card.hpp"

#include <cmath>

#include "themes/theme_css.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

// Shows a text line only while it has text.
void bindOptional(LocaleScope& scope, Gtk::Label& label, TextSource text) {
  // Without a source the label is hidden and nothing is bound. With one, each delivered text
  // decides again whether the line shows.
  if (!text) {
    label.hide();
    return;
  }
  bindText(
      scope, label,
      [&label](const std::string& value) {
        label.set_text(value);
        label.set_visible(!value.empty());
      },
      std::move(text));
}

}  // namespace

SelectableOptionCard::RadioMark::RadioMark(const SelectableOptionCard& card) : card_(card) {
  set_size_request(20, 20);
  set_valign(Gtk::ALIGN_START);
}

// The ring has radius 8 and line width 2, so it reaches from 7 to 9 and fits the requested 20
// pixels. The dot of radius 4.5 leaves a gap of 2.5 inside it.
bool SelectableOptionCard::RadioMark::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Color color = card_.selected_ ? themeColor(*this, "lumarex_primary") : themeColor(*this, "lumarex_muted");
  setSourceColor(cr, color);
  const double cx = get_allocated_width() / 2.0;
  const double cy = get_allocated_height() / 2.0;
  cr->set_line_width(2);
  cr->arc(cx, cy, 8, 0, 2 * M_PI);
  cr->stroke();
  if (card_.selected_) {
    cr->arc(cx, cy, 4.5, 0, 2 * M_PI);
    cr->fill();
  }
  return true;
}

SelectableOptionCard::SelectableOptionCard(Gtk::RadioButton::Group& group, LocaleScope& scope, TextSource title,
                                           TextSource subtitle, TextSource detail, bool selected,
                                           std::function<void()> onTap) {
  ensureComponentStyles();
  set_group(group);
  set_mode(false);  // drawn as a card, the radio mark is our own
  get_style_context()->add_class(component_class::optionCard);
  set_relief(Gtk::RELIEF_NONE);

  title_.set_xalign(0.0f);
  // A long title wraps rather than push the card past its dialog's width.
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_.get_style_context()->add_class(textRoleClass("titleSmall"));
  title_.get_style_context()->add_class("lumarex-option-title");
  bindLabel(scope, title_, std::move(title));
  subtitle_.set_xalign(0.0f);
  subtitle_.set_line_wrap(true);
  subtitle_.get_style_context()->add_class(textRoleClass("bodyMedium"));
  subtitle_.get_style_context()->add_class("lumarex-option-subtitle");
  detail_.set_xalign(0.0f);
  detail_.set_line_wrap(true);
  detail_.get_style_context()->add_class(textRoleClass("bodySmall"));
  detail_.get_style_context()->add_class(css_class::muted);
  texts_.pack_start(title_, false, false);
  texts_.pack_start(subtitle_, false, false);
  texts_.pack_start(detail_, false, false);
  row_.pack_start(mark_, false, false);
  row_.pack_start(texts_, true, true);
  add(row_);
  row_.show_all();
  // Set after show_all, which would otherwise skip these labels' siblings' setup order; from here
  // on only bindOptional decides whether they show.
  subtitle_.set_no_show_all(true);
  detail_.set_no_show_all(true);
  bindOptional(scope, subtitle_, std::move(subtitle));
  bindOptional(scope, detail_, std::move(detail));

  setSelected(selected);
  setOnTap(std::move(onTap));
}

void SelectableOptionCard::setSelected(bool selected) {
  // The mark is drawn from this field, not from GTK's active state, because a radio group does not
  // let its only active button be switched off.
  selected_ = selected;
  if (selected)
    get_style_context()->add_class(component_class::selected);
  else
    get_style_context()->remove_class(component_class::selected);
  // set_active() calls on_clicked() before it returns if the state changes, so the flag has to be
  // up for exactly this call.
  applying_ = true;
  set_active(selected);
  applying_ = false;
  mark_.queue_draw();
}

void SelectableOptionCard::setOnTap(std::function<void()> onTap) {
  // An empty callback makes the card insensitive and half transparent; setting one later enables
  // it again.
  onTap_ = std::move(onTap);
  set_sensitive(static_cast<bool>(onTap_));
  set_opacity(onTap_ ? 1.0 : 0.5);
}

// Needed because the card being unmarked does not have its own flag set. If A is active and
// B.setSelected(true) runs, GTK clicks A while only B is applying; A finds B's flag here. Group
// members that are not cards are passed over.
bool SelectableOptionCard::groupApplying() const {
  auto* self = const_cast<GtkRadioButton*>(gobj());
  for (GSList* item = gtk_radio_button_get_group(self); item != nullptr; item = item->next) {
    auto* card = dynamic_cast<SelectableOptionCard*>(Glib::wrap(GTK_WIDGET(item->data)));
    if (card != nullptr && card->applying_) return true;
  }
  return false;
}

void SelectableOptionCard::on_clicked() {
  // Only the owner's choice changes the state; a click asks for it. Marking
  // one card makes GTK unmark the others of its group, which reaches them
  // as a click too: that one is no tap.
  if (applying_ || groupApplying()) {
    // The base handler does the actual toggling, so skipping it would leave set_active() without
    // effect.
    Gtk::RadioButton::on_clicked();
    return;
  }
  if (onTap_) {
    // A copy, since the callback may replace onTap_ through setOnTap() or destroy the card while
    // it runs.
    auto tap = onTap_;
    tap();
  }
}

}  // namespace lumarex::ui
