#include "ui/widgets/app_version_label.hpp"

#include "themes/theme_css.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

AppVersionLabel::AppVersionLabel(LocaleScope& scope, VersionLookup lookup) : scope_(scope), lookup_(std::move(lookup)) {
  set_name("AppVersionLabel");
  set_xalign(0.0f);
  set_margin_top(6);
  get_style_context()->add_class(textRoleClass("bodySmall"));
  get_style_context()->add_class(css_class::muted);
  set_no_show_all(true);
  hide();
  // Asked once, when the label is made; a failure is not retried.
  if (lookup_) tasks_.start(lookUp(), "Version lookup failed");
}

Task<void> AppVersionLabel::lookUp() {
  std::string version;
  try {
    version = co_await lookup_();
  } catch (...) {
    co_return;  // no platform answer: the label stays empty, quietly
  }
  showVersion(std::move(version));
}

void AppVersionLabel::showVersion(std::string version) {
  version_ = std::move(version);
  bindText(
      scope_, *this, [this](const std::string& text) { set_text(text); },
      [this] { return catalogueOf(scope_).settingsVersionLabel(version_); });
  show();
}

}  // namespace lumarex::ui
