#include "ui/screens/settings/settings_view.hpp"

#include "themes/theme_css.hpp"
#include "ui/screens/account/security/security_settings_section.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

SettingsView::SettingsView(SecuritySectionServices services, LocaleScope& scope)
    : back_(
          scope, [&scope] { return catalogueOf(scope).backButtonLabel(); }, BaseButtonTone::ghost,
          // Pops the screen when it may; with nothing beneath it does nothing.
          [key = services.key] {
            if (Navigator* navigator = key.navigator()) navigator->maybePop();
          },
          "go-previous-symbolic") {
  set_name("SettingsView");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  get_style_context()->add_class(css_class::page);
  column_.set_name("settings-column");
  column_.set_margin_top(24);
  column_.set_margin_bottom(24);
  column_.set_margin_start(24);
  column_.set_margin_end(24);
  // A readable column on a wide window, the full width on a narrow one.
  column_.set_halign(Gtk::ALIGN_CENTER);
  back_.set_name("backButtonLabel");
  back_.set_halign(Gtk::ALIGN_START);
  column_.pack_start(back_, false, false);
  title_.set_name("settings-category-title");
  title_.set_xalign(0.0f);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class(textRoleClass("titleLarge"));
  bindLabel(scope, title_, [&scope] { return catalogueOf(scope).settingsCategorySecurityTitle(); });
  column_.pack_start(title_, false, false);
  security_ = std::make_unique<SecuritySettingsSection>(std::move(services), scope);
  column_.pack_start(*security_, false, false);
  add(column_);
  show_all();
}

SettingsView::~SettingsView() = default;

}  // namespace lumarex::ui
