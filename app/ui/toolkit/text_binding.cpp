/*
 * Keeps widget texts in step with the language of a LocaleScope. The helpers each wrap the setter
 * of one text property and hand it to bindText, which applies the text at once and again on every
 * signal of the scope.
 */
#include "ui/toolkit/text_binding.hpp"

#include <atkmm/object.h>

namespace lumarex::ui {

void LocaleScope::setLocale(std::string code) {
  if (code == locale_) return;
  // Stored before the signal goes out, since text sources may read locale() while they are being
  // re-applied.
  locale_ = std::move(code);
  changed_.emit();
}

sigc::connection bindText(LocaleScope& scope, Gtk::Widget& owner, std::function<void(const std::string&)> apply,
                          TextSource text) {
  auto update = [apply = std::move(apply), text = std::move(text)] { apply(text()); };
  update();
  // track_obj ties the slot to the owner: when the widget is destroyed the connection goes too, so
  // the widget references captured by the helpers are not used afterwards.
  return scope.signal_changed().connect(sigc::track_obj(update, owner));
}

sigc::connection bindLabel(LocaleScope& scope, Gtk::Label& label, TextSource text) {
  return bindText(
      scope, label, [&label](const std::string& t) { label.set_text(t); }, std::move(text));
}

sigc::connection bindButtonLabel(LocaleScope& scope, Gtk::Button& button, TextSource text) {
  return bindText(
      scope, button, [&button](const std::string& t) { button.set_label(t); }, std::move(text));
}

sigc::connection bindTooltip(LocaleScope& scope, Gtk::Widget& widget, TextSource text) {
  return bindText(
      scope, widget, [&widget](const std::string& t) { widget.set_tooltip_text(t); }, std::move(text));
}

sigc::connection bindAccessibleName(LocaleScope& scope, Gtk::Widget& widget, TextSource text) {
  return bindText(
      scope, widget,
      [&widget](const std::string& t) {
        if (auto accessible = widget.get_accessible()) accessible->set_name(t);
      },
      std::move(text));
}

}  // namespace lumarex::ui
