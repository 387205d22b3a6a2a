/*
 * Builds the small screens for a failed start and for an app that is already running, and the view
 * that replaces a screen which could not be drawn. StandaloneApp brings its own theme and locale
 * and nests a centred column in the window chrome; the two apps derived from it add their texts,
 * and one a button. AppErrorView takes no part in this: its wording and colours are fixed, so it
 * needs neither a theme nor a catalogue.
 */
#include "ui/views/standalone/standalone_views.hpp"

#include <pangomm/attrlist.h>

#include <algorithm>

#include "engine/app_host.hpp"
#include "l10n/app_localizations.hpp"
#include "themes/lumarex_theme.hpp"
#include "themes/theme_css.hpp"
#include "ui/toolkit/max_width_box.hpp"

namespace lumarex::ui {

namespace {

// Size, weight and colour of a label without markup.
void styleLabel(Gtk::Label& label, double size, int weight, Color color) {
  Pango::AttrList attributes;
  // Pango counts font sizes in 1/1024 of a point, so 14 becomes 14336.
  auto sizeAttr = Pango::Attribute::create_attr_size(static_cast<int>(size * PANGO_SCALE));
  auto weightAttr = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(weight));
  // Stretches an 8-bit channel over Pango's 16 bits: 0xED becomes 0xEDED and 255 becomes 65535.
  auto colorAttr = Pango::Attribute::create_attr_foreground(static_cast<guint16>(color.red() * 257),
                                                            static_cast<guint16>(color.green() * 257),
                                                            static_cast<guint16>(color.blue() * 257));
  // No start or end is set, so each attribute covers the whole text, including one set later.
  attributes.insert(sizeAttr);
  attributes.insert(weightAttr);
  attributes.insert(colorAttr);
  label.set_attributes(attributes);
}

}  // namespace

// A fixed locale is the only candidate and shuts out the preferred ones; without it they are tried
// as given, in their order. Only the language code is returned, so a region is dropped.
std::string standaloneLocaleCode(const std::optional<AppLocale>& fixed, const std::vector<std::string>& preferred) {
  std::optional<std::vector<AppLocale>> wanted;
  if (fixed) {
    wanted = std::vector<AppLocale>{*fixed};
  } else {
    std::vector<AppLocale> locales;
    for (const auto& name : preferred) locales.push_back(AppLocale::parse(name));
    wanted = std::move(locales);
  }
  return resolveAppLocale(wanted, supportedAppLocales()).languageCode;
}

StandaloneApp::StandaloneApp(const ThemeData& theme, std::string localeCode, int maxWidth, bool syncAppearance,
                             WindowChrome& chrome)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      theme_(std::make_unique<ThemeHost>()),
      page_(std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL)),
      column_(std::make_unique<MaxWidthBox>(maxWidth, 12)) {
  // Has to come first: addText, called from the derived constructors, reads its sizes and colours
  // from this theme.
  theme_->apply(theme);
  locale_.setLocale(std::move(localeCode));
  get_style_context()->add_class(css_class::root);
  page_->get_style_context()->add_class(css_class::page);
  column_->set_name("standalone-column");
  column_->set_halign(Gtk::ALIGN_CENTER);
  column_->set_valign(Gtk::ALIGN_CENTER);
  // Expanding claims the whole page for the column, while the centre alignment keeps it at its own
  // size in the middle.
  column_->set_hexpand(true);
  column_->set_vexpand(true);
  page_->pack_start(*column_, true, true);

  screen_ = std::make_unique<WindowChromeScreen>(true, *page_, theme_.get());
  // Follows the outermost layer built so far. Each layer refers to the one inside it, so they are
  // made from the inside out, and the host wraps either the sync or the bare screen.
  Gtk::Widget* framed = screen_.get();
  if (syncAppearance) {
    sync_ = std::make_unique<WindowAppearanceSync>(*screen_, *theme_, chrome);
    framed = sync_.get();
  }
  host_ = std::make_unique<WindowChromeHost>(*framed, ChromeContext{theme_.get(), &locale_}, chrome);
  pack_start(*host_, true, true);
  show_all();
}

StandaloneApp::~StandaloneApp() {
  // The frame goes first, then what it held.
  if (host_) remove(*host_);
  // The reverse of the building order, so no layer outlives the one it refers to. The column, page
  // and theme are members still alive at this point.
  host_.reset();
  sync_.reset();
  screen_.reset();
}

Gtk::Label& StandaloneApp::addText(const std::string& name, const std::string& role, TextSource text) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->get_style_context()->add_class(textRoleClass(role));
  const ThemeData& theme = theme_->theme();
  // Any role other than headlineSmall takes the bodyMedium size, weight and colour, while the
  // style class above still follows the given role.
  const TextStyle& style = role == "headlineSmall" ? theme.textTheme.headlineSmall : theme.textTheme.bodyMedium;
  styleLabel(*label, style.size, style.weight, style.color);
  bindLabel(locale_, *label, std::move(text));
  column_->pack_start(*label, false, false);
  label->show();
  return *label;
}

// Uses fixed values because the constructor calls it before its base class exists; it must not
// touch a member.
ThemeData StartupFailureApp::theme() {
  return buildSeededTheme(Color(0xFF1E3A8A), Brightness::dark);
}

// No fixed locale is passed, so the preferred languages decide, and the appearance sync is off.
StartupFailureApp::StartupFailureApp(const std::vector<std::string>& preferredLocales, WindowChrome& chrome)
    : StandaloneApp(theme(), standaloneLocaleCode(std::nullopt, preferredLocales), 460, false, chrome) {
  set_name("startup-failure-app");
  addText("startup-failed-title", "headlineSmall",
          [this] { return lookupAppLocalizations(localeScope().locale()).startupFailedTitle(); });
  addText("startup-failed-body", "bodyMedium",
          [this] { return lookupAppLocalizations(localeScope().locale()).startupFailedBody(); });
}

// A given locale wins over the preferred languages. The column is at most 420 wide, and the
// appearance sync is on.
AlreadyRunningApp::AlreadyRunningApp(const ThemeData& theme, const std::optional<AppLocale>& locale,
                                     const std::vector<std::string>& preferredLocales, std::function<void()> onClose,
                                     WindowChrome& chrome)
    : StandaloneApp(theme, standaloneLocaleCode(locale, preferredLocales), 420, true, chrome),
      onClose_(std::move(onClose)) {
  set_name("already-running-app");
  addText("already-running-title", "headlineSmall",
          [this] { return lookupAppLocalizations(localeScope().locale()).alreadyRunningTitle(); });
  addText("already-running-body", "bodyMedium",
          [this] { return lookupAppLocalizations(localeScope().locale()).alreadyRunningBody(); });
  closeButton_.set_name("already-running-close");
  closeButton_.set_halign(Gtk::ALIGN_CENTER);
  closeButton_.get_style_context()->add_class(css_class::filledButton);
  bindButtonLabel(localeScope(), closeButton_,
                  [this] { return lookupAppLocalizations(localeScope().locale()).alreadyRunningCloseAction(); });
  closeButton_.signal_clicked().connect([this] {
    // A given handler replaces quitting altogether. Without one the current host is asked to quit,
    // and with no host either the click does nothing.
    if (onClose_) {
      onClose_();
    } else if (auto* host = engine::AppHost::current()) {
      host->requestQuit();
    }
  });
  column().pack_start(closeButton_, false, false);
  closeButton_.show();
}

// Takes a function instead of a string so that an exception thrown while making the text is caught
// here too. For the text "Bad state" and the library "ui" the result is "Bad state", an empty line
// and "Thrown by the ui."
std::string AppErrorView::describe(const std::function<std::string()>& errorText, const std::string& library) {
  try {
    std::string text = errorText();
    if (!library.empty()) text += "\n\nThrown by the " + library + ".";
    return text;
  } catch (...) {
    return "The error could not be described.";
  }
}

AppErrorView::AppErrorView(const std::string& errorText, const std::string& library)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), description_(describe([&] { return errorText; }, library)) {
  set_name("app-error-view");
  set_direction(Gtk::TEXT_DIR_LTR);
  heading_.set_text("Something went wrong");
  styleLabel(heading_, 20, 600, Color(0xFFEDEDED));
  line_.set_text(
      "This screen could not be drawn. Closing the app and opening it again should put it right. If it keeps "
      "happening, the text below says why.");
  styleLabel(line_, 14, 400, Color(0xFF9A9A9A));
  details_.set_text(description_);
  details_.set_name("app-error-description");
  styleLabel(details_, 12, 400, Color(0xFF9A9A9A));
  // Keeps a short description at the top of the scrolled area instead of in its middle.
  details_.set_valign(Gtk::ALIGN_START);
  details_.set_yalign(0);
  for (Gtk::Label* label : {&heading_, &line_, &details_}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_width_chars(30);
    label->set_max_width_chars(60);
  }
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&heading_, &line_, &scroll_}) {
    part->set_margin_start(24);
    part->set_margin_end(24);
  }
  heading_.set_margin_top(24);
  scroll_.set_margin_bottom(24);
  // The description wraps to the width, so it scrolls only downwards. The heading and the advice
  // are outside the scroller and stay in view.
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(details_);
  pack_start(heading_, false, false);
  pack_start(line_, false, false);
  pack_start(scroll_, true, true);
  show_all();
}

std::unique_ptr<Gtk::Widget> AppErrorView::build(const BuildError& error) {
  return std::make_unique<AppErrorView>(error.description, error.library);
}

bool AppErrorView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Painted before the base class draws the children, which it would otherwise cover. The light
  // grey texts rely on this dark ground.
  setSourceColor(cr, Color(0xFF121212));
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
