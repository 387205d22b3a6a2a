#include "ui/widgets/app_version_label.hpp"

#include "core/async.hpp"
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
  // Runs to its end on its own: a lookup may wait on the loop through
  // yieldToLoop, which would resume a destroyed frame; the weak self guards.
  if (lookup_) spawn(run(lookup_, self_), "Version lookup failed");
}

AppVersionLabel::~AppVersionLabel() {
  self_.reset();
}

Task<void> AppVersionLabel::run(VersionLookup lookup, std::weak_ptr<AppVersionLabel*> self) {
  std::string version;
  try {
    version = co_await lookup();
  } catch (...) {
    co_return;  // no platform answer: the label stays empty, quietly
  }
  if (auto alive = self.lock()) (*alive)->showVersion(std::move(version));
}

void AppVersionLabel::showVersion(std::string version) {
  version_ = std::move(version);
  bindText(
      scope_, *this, [this](const std::string& text) { set_text(text); },
      [this] { return catalogueOf(scope_).settingsVersionLabel(version_); });
  show();
}

}  // namespace lumarex::ui
