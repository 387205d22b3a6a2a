/*
 * Shows one settings category as a pushed page and keeps it matched to the window's device class.
 * place() measures the window and builds the content; on_size_allocate() notices a changed class
 * and schedules place() for later. The width helpers and the back button are shared with the other
 * settings layouts.
 */
#include "ui/screens/settings/settings_category_view.hpp"

#include <gtkmm/window.h>

#include "themes/theme_css.hpp"
#include "ui/screens/settings/settings_category_content.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex::ui {

std::optional<int> settingsWindowWidth(const Gtk::Widget& widget) {
  // A widget outside any window gets itself or its topmost parent from get_toplevel(), so the cast
  // tells whether there really is a window.
  const auto* toplevel = dynamic_cast<const Gtk::Window*>(widget.get_toplevel());
  if (toplevel == nullptr || !toplevel->get_realized()) return std::nullopt;
  const int width = toplevel->get_allocated_width();
  // GTK reports a width of 1 before the first allocation, so such a value counts as not yet known.
  if (width <= 1) return std::nullopt;
  return width;
}

std::optional<int> settingsWindowWidth(const Gtk::Widget& widget, const NavigatorKey& key) {
  if (auto width = settingsWindowWidth(widget)) return width;
  if (Navigator* navigator = key.navigator()) return settingsWindowWidth(navigator->root());
  return std::nullopt;
}

BaseButton* makeSettingsBackButton(LocaleScope& scope, NavigatorKey key) {
  auto* back = Gtk::manage(new BaseButton(
      scope, [&scope] { return catalogueOf(scope).backButtonLabel(); }, BaseButtonTone::ghost,
      // With nothing beneath, there is nothing to go back to.
      [key] {
        // The navigator is looked up at each click through the copied key, so the button works
        // with whatever the key leads to then and does nothing when it leads to none.
        if (Navigator* navigator = key.navigator()) navigator->maybePop();
      },
      "go-previous-symbolic"));
  back->set_name("backButtonLabel");
  back->set_halign(Gtk::ALIGN_START);
  return back;
}

SettingsCategoryView::SettingsCategoryView(SettingsCategory category, SettingsScreenServices services,
                                           LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), category_(category), services_(std::move(services)), scope_(scope) {
  set_name("SettingsCategoryView");
  get_style_context()->add_class(css_class::page);
  // The key comes from the member because the parameter of similar name has already been moved
  // from.
  page_.pack_start(*makeSettingsBackButton(scope_, services_.security.key), false, false);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_name("settings-category-scroll");
  inner_.set_margin_start(20);
  inner_.set_margin_end(20);
  inner_.set_margin_top(8);
  inner_.set_margin_bottom(24);
  scroll_.add(inner_);
  page_.pack_start(scroll_, true, true);
  screen_ = std::make_unique<WindowChromeScreen>(true, page_);
  pack_start(*screen_, true, true);
  // The view has no window of its own yet, so this first call measures the navigator's window.
  place();
  show_all();
}

SettingsCategoryView::~SettingsCategoryView() {
  // The box does not own the content, so it is detached while both are still alive.
  if (content_) inner_.remove(*content_);
}

RouteConfig SettingsCategoryView::route(SettingsCategory category, const SettingsScreenServices& services,
                                        LocaleScope& scope) {
  RouteConfig config;
  // Category and services are captured by value, so the route can build after the caller's
  // services are gone. The locale scope is captured by reference and must live on.
  config.build = [category, services, &scope](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<SettingsCategoryView>(category, services, scope);
  };
  return config;
}

void SettingsCategoryView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const DeviceClass device = deviceClassForWidth(settingsWindowWidth(*this).value_or(0));
  // Never swapped inside this allocation: at the loop's next idle step.
  if (content_ && settingsWindowWidth(*this) && device != content_->device()) rebuild_.schedule();
}

void SettingsCategoryView::place() {
  const DeviceClass device = deviceClassForWidth(settingsWindowWidth(*this, services_.security.key).value_or(0));
  // The class is measured anew here, so a window that was resized back before the idle step keeps
  // its page and the state in it.
  if (content_ && content_->device() == device) return;
  if (content_) inner_.remove(*content_);
  // The new page is built before the assignment destroys the old one, which is why the old one is
  // detached first. It shows itself in its constructor, so later swaps need no show_all() here.
  content_ = std::make_unique<SettingsCategoryContent>(category_, device, services_, scope_);
  inner_.pack_start(*content_, false, false);
}

}  // namespace lumarex::ui
