/*
 * Shows the settings group of the app lock: an enable button while it is off, a delay dropdown
 * with change and disable buttons while it is on. The group is not patched in place; changes of
 * the lock or the locale and finished actions schedule rebuild_, and rebuild() draws everything
 * again from the provider's state, busy_ and errorText_. Turning on and changing the delay run in
 * tasks_ and use the block's members. Changing the PIN and disabling are spawned on their own
 * arguments and reach the display through the lock's change signal.
 */
#include "ui/screens/account/security/app_lock_settings_block.hpp"

#include <gtkmm/label.h>

#include <exception>

#include "core/async.hpp"
#include "core/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "services/api/api_exception.hpp"
#include "ui/features/app_lock/app_lock_pin_dialogs.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_rows.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

using Micros = std::chrono::microseconds;

}  // namespace

AppLockSettingsBlock::AppLockSettingsBlock(const SecuritySectionServices& services, DeviceAppLockProvider& lock,
                                           LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), services_(services), lock_(lock), scope_(scope), rebuild_([this] {
        rebuild();
      }) {
  set_name("AppLockSettingsBlock");
  lockChanged_ = lock_.signal_changed().connect([this] { rebuild_.schedule(); });
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  // The first build is direct, so the block has its rows as soon as it is constructed.
  rebuild();
}

// Both handlers capture this, and the lock and the scope are held by reference and may go on
// emitting, so the connections must end with the block.
AppLockSettingsBlock::~AppLockSettingsBlock() {
  lockChanged_.disconnect();
  localeChanged_.disconnect();
}

std::string AppLockSettingsBlock::delayLabel(const AppLocalizations& texts, Micros delay) {
  // The cast drops any part of a minute: 300,000,000 microseconds give 5, and 90 seconds give 1.
  // Zero and negative delays take the immediate label instead.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(delay).count();
  if (delay <= Micros::zero()) return texts.appLockAfterImmediately();
  return texts.appLockAfterMinutes(minutes);
}

void AppLockSettingsBlock::rebuild() {
  const AppLocalizations& texts = catalogueOf(scope_);
  // The old group has to leave the box before a new one is packed, or both would show.
  if (group_ != nullptr) {
    remove(*group_);
    group_ = nullptr;
  }
  // Read once, so that the rows and the summary of one build describe the same state.
  const bool on = lock_.enabled();
  std::vector<Gtk::Widget*> rows;
  if (errorText_) {
    auto* error = makeSettingsLabel(SettingsTextStyle::error, "app-lock-error");
    error->set_text(*errorText_);
    rows.push_back(Gtk::manage(new SettingsOptionRow(SettingsOptionRowParams{.details = error})));
  }
  if (!on) {
    auto* enable = Gtk::manage(new BaseButton(
        scope_, [this] { return catalogueOf(scope_).appLockEnableAction(); }, BaseButtonTone::primary,
        [this] { tasks_.start(turnOn(), "Turning the app lock on failed"); }, "changes-prevent-symbolic"));
    enable->set_name("app-lock-enable");
    // busy_ is true while lock_.enable() is running, which keeps a second attempt from being
    // started with this button. turnOn() schedules a rebuild after each change of the flag so that
    // the button follows it.
    enable->set_sensitive(!busy_);
    rows.push_back(Gtk::manage(
        new SettingsOptionRow(SettingsOptionRowParams{.control = enable, .kind = SettingsControlKind::block})));
  } else {
    // The stored delay need not be among kDelays, so its own label is passed as unlistedLabel too.
    const Micros stored = lock_.lockState().lockAfter;
    std::vector<BaseDropdownItem<Micros>> items;
    for (const auto delay : kDelays) items.push_back({Micros(delay), delayLabel(texts, delay), {}});
    auto* delayRow = Gtk::manage(new SettingsDropdownRow<Micros>(
        SettingsDropdownRowParams<Micros>{
            .title = texts.appLockAfterLabel(),
            .options = std::move(items),
            .value = stored,
            .onChanged =
                [this](const Micros& delay) { tasks_.start(setDelay(delay), "Changing the lock delay failed"); },
            .unlistedLabel = delayLabel(texts, stored)},
        texts.settingsUnlistedValue()));
    delayRow->set_name("app-lock-delay-row");
    delayRow->dropdown().set_name("app-lock-delay");
    rows.push_back(delayRow);

    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* change = Gtk::manage(new BaseButton(
        scope_, [this] { return catalogueOf(scope_).appLockChangePinAction(); }, BaseButtonTone::secondary,
        [this] {
          // The lambda captures nothing and takes its values as parameters, because parameters are
          // kept in the coroutine's frame while captures would vanish with the temporary lambda at
          // the first suspension. The services are copied and the lock is a reference, so the lock
          // must outlive the dialog but the block need not.
          spawn([](SecuritySectionServices services, DeviceAppLockProvider& lock) -> Task<void> {
            co_await showAppLockNewPinDialog(services.key, AppLockDialogServices{lock, services.auth, services.clock},
                                             true);
          }(services_, lock_));
        },
        "dialog-password-symbolic"));
    change->set_name("app-lock-change-pin");
    auto* disable = Gtk::manage(new BaseButton(
        scope_, [this] { return catalogueOf(scope_).appLockDisableAction(); }, BaseButtonTone::ghost,
        [this] {
          // Takes its values as parameters for the same reason as the PIN change above.
          spawn([](SecuritySectionServices services, DeviceAppLockProvider& lock) -> Task<void> {
            co_await showAppLockDisableDialog(services.key, AppLockDialogServices{lock, services.auth, services.clock});
          }(services_, lock_));
        },
        "changes-allow-symbolic"));
    disable->set_name("app-lock-disable");
    buttons->pack_start(*change, false, false);
    buttons->pack_start(*disable, false, false);
    rows.push_back(Gtk::manage(
        new SettingsOptionRow(SettingsOptionRowParams{.control = buttons, .kind = SettingsControlKind::block})));
  }
  group_ = Gtk::manage(new SettingsGroup(texts.appLockTitle(),
                                         on ? texts.appLockOnSummary() : texts.appLockOffSummary(), std::move(rows)));
  group_->set_name("app-lock-group");
  pack_start(*group_, false, false);
  group_->show();
}

Task<void> AppLockSettingsBlock::turnOn() {
  // Leaving the PIN dialog without a PIN ends here, before any state is touched, so an earlier
  // error stays on display.
  const auto pin = co_await showAppLockNewPinDialog(
      services_.key, AppLockDialogServices{lock_, services_.auth, services_.clock}, false);
  if (!pin) co_return;
  // This platform offers no biometric unlock, so there is nothing to offer.
  busy_ = true;
  errorText_.reset();
  rebuild_.schedule();
  std::optional<std::string> error;
  bool unavailable = false;
  try {
    co_await lock_.enable(*pin, false);
  } catch (const ApiException& failure) {
    // With a status code, the message carried by the exception is shown. Without one, the failure
    // is handled like any other exception and gets the general unavailable text.
    if (failure.statusCode()) {
      error = failure.primaryMessage();
    } else {
      unavailable = true;
    }
  } catch (const std::exception& failure) {
    log::warning("Turning the app lock on failed: " + std::string(failure.what()));
    unavailable = true;
  }
  if (unavailable) error = catalogueOf(scope_).appLockUnavailable();
  // Reached after success and after the failures caught above, so the button becomes usable again
  // in both cases. On success error is none, which leaves no error row.
  busy_ = false;
  errorText_ = std::move(error);
  rebuild_.schedule();
}

Task<void> AppLockSettingsBlock::setDelay(Micros delay) {
  // The provider decides whether this particular delay needs the PIN; if not, it is stored at once
  // with no PIN.
  if (lock_.lockAfterNeedsPin(delay)) {
    const AppLocalizations& texts = catalogueOf(scope_);
    // The callback captures the provider's pointer and the delay instead of this, so running it
    // does not touch the block.
    DeviceAppLockProvider* lock = &lock_;
    co_await showAppLockProofDialog(
        services_.key, AppLockDialogServices{lock_, services_.auth, services_.clock}, texts.appLockAfterLabel(),
        texts.appLockAfterProofMessage(),
        [lock, delay](std::string pin) { return lock->setLockAfter(delay, std::move(pin)); });
  } else {
    co_await lock_.setLockAfter(delay, std::nullopt);
  }
  // Also runs when the proof dialog closes without a change: the rebuild reads the stored delay
  // again, so the dropdown does not keep a choice that was not saved.
  rebuild_.schedule();
}

}  // namespace lumarex::ui
