/*
 * Builds one line of a device list: an icon, a name above a detail line, and at the end either a
 * sign-out button or a spinner. The constructor settles that choice for good, so a change of state
 * needs a new row. The detail line is bound to the locale scope and gets its words from
 * detailText; a press of the button goes straight to the owner's callback.
 */
#include "ui/screens/account/device_session_row.hpp"

#include <ctime>

#include "screen_logic/format/media_date_format.hpp"
#include "themes/theme_css.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// Every colour is one the theme defines.
constexpr const char* kSheet = R"css(
.device-session-row { min-height: 44px; padding: 4px 0; }
.device-session-row image { color: @lumarex_muted; }
.device-session-row.device-session-current image { color: @lumarex_primary; }
.device-session-row.device-session-current .device-session-name { font-weight: 700; }
.device-session-row .device-session-detail { color: @lumarex_muted; }
.device-session-row.device-session-current .device-session-detail { color: @lumarex_primary; }
)css";

// The flag takes the result of addScreenStyleSheet, so after a false result the next row built
// tries again, and after a true one the sheet is not added twice.
void ensureDeviceRowStyles() {
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

// tm_year counts from 1900, so 125 becomes 2025. The year is local, like the date that detailText
// formats with it.
int currentLocalYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

DeviceSessionRow::DeviceSessionRow(LocaleScope& scope, DeviceSession device, bool signingOut,
                                   std::function<void()> onSignOut)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), deviceId_(device.id) {
  ensureDeviceRowStyles();
  const std::string id = std::to_string(device.id);
  set_name("device-" + id);
  get_style_context()->add_class("device-session-row");
  if (device.current) get_style_context()->add_class("device-session-current");

  // This device is a computer; the others may be anything.
  icon_.set_from_icon_name(device.current ? "computer-symbolic" : "video-display-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(24);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(icon_, false, false);

  // The name is the service's text: set as plain text, on one line.
  name_.set_name("device-" + id + "-name");
  name_.set_text(device.name);
  name_.set_xalign(0.0f);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.set_single_line_mode(true);
  name_.get_style_context()->add_class("device-session-name");
  name_.get_style_context()->add_class(textRoleClass("bodyLarge"));
  detail_.set_name("device-" + id + "-detail");
  detail_.set_xalign(0.0f);
  detail_.set_ellipsize(Pango::ELLIPSIZE_END);
  detail_.get_style_context()->add_class("device-session-detail");
  detail_.get_style_context()->add_class(textRoleClass("bodySmall"));
  // The binding can run after this constructor has returned, so it holds its own copy of the
  // device. The scope is held by reference and must outlive the row.
  bindLabel(scope, detail_, [&scope, device] { return detailText(scope, device); });
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(name_, false, false);
  texts_.pack_start(detail_, false, false);
  pack_start(texts_, true, true);

  // A row with a spinner leaves signOut_ null, which is how focusSignOut knows that there is
  // nothing to focus.
  if (signingOut) {
    spinner_.set_name("device-" + id + "-progress");
    spinner_.set_size_request(16, 16);
    spinner_.set_valign(Gtk::ALIGN_CENTER);
    spinner_.start();
    pack_start(spinner_, false, false);
  } else {
    signOut_ = Gtk::manage(new BaseButton(
        scope, [&scope] { return catalogueOf(scope).devicesSignOutAction(); }, BaseButtonTone::ghost,
        std::move(onSignOut)));
    signOut_->set_name("device-" + id + "-sign-out");
    signOut_->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*signOut_, false, false);
  }
  show_all();
}

bool DeviceSessionRow::focusSignOut() {
  if (signOut_ == nullptr) return false;
  signOut_->grab_focus();
  return true;
}

// The order of the tests matters: this device gets its label whether or not it has a last-used
// time.
std::string DeviceSessionRow::detailText(const LocaleScope& scope, const DeviceSession& device) {
  const AppLocalizations& texts = catalogueOf(scope);
  if (device.current) return texts.devicesCurrentLabel();
  if (!device.lastUsedAt) return texts.devicesNeverUsed();
  // A scope with an empty locale formats the date as English.
  const AppLocale locale = AppLocale::parse(scope.locale().empty() ? "en" : scope.locale());
  const MediaDateContext context = mediaDateContextFor(locale, currentLocalYear());
  return texts.devicesLastUsed(formatMediaDate(context, localtime::toLocal(*device.lastUsedAt)));
}

}  // namespace lumarex::ui
