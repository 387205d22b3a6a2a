#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>

#include <functional>
#include <string>

namespace lumarex::ui {

// The language in force for the widgets below the root. A change re-applies
// every bound text in place; nothing is rebuilt.
class LocaleScope {
 public:
  LocaleScope() = default;
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

  const std::string& locale() const { return locale_; }
  // Emits when the code differs from the one in force.
  void setLocale(std::string code);
  // Re-applies every bound text (for example after the catalogue changed).
  void refresh() { changed_.emit(); }

  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  std::string locale_;
  sigc::signal<void()> changed_;
};

using TextSource = std::function<std::string()>;

// Each binding applies the text now and again after every change of the
// scope, for as long as the widget lives. The text is set as plain text,
// never as markup.
sigc::connection bindLabel(LocaleScope& scope, Gtk::Label& label, TextSource text);
sigc::connection bindButtonLabel(LocaleScope& scope, Gtk::Button& button, TextSource text);
sigc::connection bindTooltip(LocaleScope& scope, Gtk::Widget& widget, TextSource text);
sigc::connection bindAccessibleName(LocaleScope& scope, Gtk::Widget& widget, TextSource text);
// Any other text property: `apply` receives the text; it lives as long as `owner`.
sigc::connection bindText(LocaleScope& scope, Gtk::Widget& owner, std::function<void(const std::string&)> apply,
                          TextSource text);

}  // namespace lumarex::ui
