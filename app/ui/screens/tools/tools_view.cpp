/*
 * Shows the tools menu in one of two forms, chosen by the window's width, and swaps the form when
 * the width crosses the limit or the language changes. Both triggers only schedule a rebuild;
 * place() then decides from the current width whether a new form is needed. The view owns the form
 * and the slot merely shows it, so a form is taken out of the slot before it is destroyed.
 */
#include "ui/screens/tools/tools_view.hpp"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "themes/theme_css.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/toolkit/max_width_box.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr const char* kSheet = R"css(
.lumarex-tools-card { background-color: alpha(@lumarex_on_surface, 0.03); border-radius: 4px;
  border: 1px solid @lumarex_divider; }
.lumarex-tools-title { font-weight: 700; }
separator.lumarex-tools-divider { min-height: 1px; background-color: @lumarex_divider; }
)css";

// The flag takes the result of the installation, so when that reports false the next view tries
// again.
void ensureToolsStyles() {
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

// The lambda's `&scope` refers to the scope itself, not to the local reference, so it stays valid
// after this function returns for as long as the scope lives. The label is given as a function, so
// it can be read again in another language.
BaseButton* backButton(const ToolsServices& services) {
  LocaleScope& scope = services.scope;
  auto* back = Gtk::make_managed<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).backButtonLabel(); }, BaseButtonTone::ghost,
      [key = services.key] {
        if (Navigator* navigator = key.navigator()) navigator->maybePop();
      },
      "go-previous-symbolic");
  back->set_name("tools-back");
  back->set_halign(Gtk::ALIGN_START);
  back->set_margin_start(12);
  back->set_margin_top(8);
  return back;
}

// Wraps between words and, where a single word is too long for the line, inside it, so a long
// translation cannot force the page wider. The 12 and 100 characters bound the width the label
// asks for.
Gtk::Label* label(LocaleScope& scope, const char* name, const char* role, TextSource text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_xalign(0.0f);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_width_chars(12);
  label->set_max_width_chars(100);
  label->get_style_context()->add_class(textRoleClass(role));
  bindLabel(scope, *label, std::move(text));
  return label;
}

Gtk::Label* title(LocaleScope& scope, const char* role) {
  auto* title = label(scope, "toolsTitle", role, [&scope] { return catalogueOf(scope).toolsTitle(); });
  title->get_style_context()->add_class("lumarex-tools-title");
  return title;
}

Gtk::Label* subtitle(LocaleScope& scope) {
  auto* subtitle = label(scope, "toolsSubtitle", "bodyMedium", [&scope] { return catalogueOf(scope).toolsSubtitle(); });
  subtitle->get_style_context()->add_class(css_class::muted);
  return subtitle;
}

Gtk::Separator* divider() {
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->get_style_context()->add_class("lumarex-tools-divider");
  return divider;
}

}  // namespace

// The chrome screen is built around the slot once and stays; later rebuilds change only what is in
// the slot. When no window width is known yet, the landscape form is taken.
ToolsView::ToolsView(ToolsServices services) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), services_(std::move(services)) {
  ensureToolsStyles();
  set_name("ToolsView");
  get_style_context()->add_class(css_class::page);
  screen_ = std::make_unique<WindowChromeScreen>(true, slot_);
  pack_start(*screen_, true, true);
  landscape_ = settingsWindowWidth(*this, services_.key).value_or(kLandscapeFrom) >= kLandscapeFrom;
  form_ = landscape_ ? buildLandscape() : buildPortrait();
  slot_.pack_start(*form_, true, true);
  // The flag is needed because the width has not changed: without it place() would find the right
  // form already there and keep the old texts.
  localeWatch_ = services_.scope.signal_changed().connect([this] {
    relabel_ = true;
    rebuild_.schedule();
  });
  show_all();
}

// The locale scope can outlive the view, so the handler, which uses `this`, is disconnected first.
ToolsView::~ToolsView() {
  localeWatch_.disconnect();
  if (form_) slot_.remove(*form_);
}

RouteConfig ToolsView::route(ToolsServices services) {
  RouteConfig config;
  config.name = "tools";
  // Each build passes a copy of the services to the view, so the route keeps its own and can build
  // again.
  config.build = [services = std::move(services)](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<ToolsView>(services);
  };
  return config;
}

// Only schedules the swap, because replacing children in the middle of an allocation would upset
// the layout under way. With the landscape form showing, 899 schedules a rebuild and 900 does not.
void ToolsView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const auto width = settingsWindowWidth(*this);
  if (!width) return;
  if ((*width >= kLandscapeFrom) != landscape_) rebuild_.schedule();
}

// Measures again rather than relying on the width that caused the call: a window that went from
// 905 to 890 and back to 905 before the idle step keeps its form, unless the language changed too.
void ToolsView::place() {
  const int width = settingsWindowWidth(*this, services_.key).value_or(kLandscapeFrom);
  const bool wide = width >= kLandscapeFrom;
  if (wide == landscape_ && !relabel_) return;
  landscape_ = wide;
  relabel_ = false;
  // Must come before the assignment below, which destroys the old form.
  if (form_) slot_.remove(*form_);
  form_ = landscape_ ? buildLandscape() : buildPortrait();
  slot_.pack_start(*form_, true, true);
  // The constructor's show_all() reached only the first form; widgets start hidden, so each later
  // form has to be shown here.
  form_->show_all();
}

// Only the part below the back button scrolls, so the button stays in reach.
std::unique_ptr<Gtk::Widget> ToolsView::buildLandscape() {
  LocaleScope& scope = services_.scope;
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name("ToolsViewLandscape");
  page->pack_start(*backButton(services_), false, false);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<MaxWidthBox>(kColumnMaxWidth, 8);
  column->set_halign(Gtk::ALIGN_START);
  column->set_valign(Gtk::ALIGN_START);
  column->set_hexpand(true);
  // The landscape form starts at 900, so the column always has its full
  // width beside the margins.
  column->set_size_request(kColumnMaxWidth, -1);
  // With both side margins the column takes 28 + 760 + 28 = 816, which fits the narrowest
  // landscape window of 900. That matters because the page never scrolls sideways.
  column->set_margin_start(28);
  column->set_margin_end(28);
  column->set_margin_top(12);
  column->set_margin_bottom(28);
  column->pack_start(*title(scope, "displaySmall"), false, false);
  column->pack_start(*subtitle(scope), false, false);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->set_name("tools-card");
  card->get_style_context()->add_class("lumarex-tools-card");
  card->set_margin_top(16);
  card->pack_start(*Gtk::make_managed<ToolsMenu>(services_), false, false);
  column->pack_start(*card, false, false);
  scroll->add(*column);
  page->pack_start(*scroll, true, true);
  return page;
}

// Sets no fixed width, unlike the landscape form: the list follows the window and the title and
// subtitle wrap.
std::unique_ptr<Gtk::Widget> ToolsView::buildPortrait() {
  LocaleScope& scope = services_.scope;
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name("ToolsViewPortrait");
  page->pack_start(*backButton(services_), false, false);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  list->set_margin_start(20);
  list->set_margin_end(20);
  list->set_margin_top(8);
  list->set_margin_bottom(24);
  list->pack_start(*title(scope, "headlineMedium"), false, false);
  list->pack_start(*subtitle(scope), false, false);
  list->pack_start(*divider(), false, false);
  // A new menu for every form, which is how its rows pick up the current language.
  list->pack_start(*Gtk::make_managed<ToolsMenu>(services_), false, false);
  list->pack_start(*divider(), false, false);
  scroll->add(*list);
  page->pack_start(*scroll, true, true);
  return page;
}

}  // namespace lumarex::ui
