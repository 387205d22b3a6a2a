/*
 * Lays out the security settings and keeps them in step with sign-in, the 2-step status and the
 * language. The app lock block is built once and stays, while the 2-step group and the signed-out
 * note are thrown away and made again on each rebuild. The e-mail panel sits between these two
 * ways: it appears once the user is signed in with a known 2-step status and then lives until
 * sign-out. Signals only schedule rebuilds, and the 2-step status is loaded after the first
 * mapping.
 */
#include "ui/screens/account/security/security_settings_section.hpp"

#include <glibmm/main.h>

#include "core/async.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/two_factor_provider.hpp"
#include "ui/features/settings/settings_callout.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_option_row.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/screens/account/security/app_lock_settings_block.hpp"
#include "ui/screens/account/security/email_change_panel.hpp"
#include "ui/screens/account/two_factor/two_factor_flows.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

SecuritySettingsSection::SecuritySettingsSection(SecuritySectionServices services, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 24),
      services_(std::move(services)),
      scope_(scope),
      rebuild_([this] { rebuild(); }) {
  ensureSettingsStyles();
  set_name("SecuritySettingsSection");
  if (services_.appLock != nullptr) {
    // Gets the member services_, not the moved-from parameter: the block keeps a reference to it,
    // as the e-mail panel does later.
    appLock_ = std::make_unique<AppLockSettingsBlock>(services_, *services_.appLock, scope_);
    pack_start(*appLock_, false, false);
    appLock_->show();
  }
  // The slots hold the places of the parts that are rebuilt, so a new group lands where the old
  // one was without reordering the section.
  twoStepSlot_.set_name("two-step-slot");
  pack_start(twoStepSlot_, false, false);
  noteSlot_.set_name("security-note-slot");
  pack_start(noteSlot_, false, false);
  authChanged_ = services_.auth.signal_changed().connect([this] { rebuild_.schedule(); });
  twoFactorChanged_ = services_.twoFactor.signal_changed().connect([this] { rebuild_.schedule(); });
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  rebuild();
}

// The pulse timer holds a bare pointer to a progress bar inside the section, so it must stop
// before the widgets go.
SecuritySettingsSection::~SecuritySettingsSection() {
  authChanged_.disconnect();
  twoFactorChanged_.disconnect();
  localeChanged_.disconnect();
  pulse_.disconnect();
}

void SecuritySettingsSection::on_map() {
  Gtk::Box::on_map();
  // Later mappings do not load again.
  if (loadStarted_) return;
  loadStarted_ = true;
  // The provider finishes its load even when the section goes first.
  tasks_.start(loadAfterFrame(), "Loading the 2-step status failed");
}

Task<void> SecuritySettingsSection::loadAfterFrame() {
  co_await afterFrame(*this);
  co_await services_.twoFactor.load(true);
}

// Decides which parts exist. Signed out: the lock block, if there is one, and the note. Signed in
// with the status unknown: the 2-step group with its progress bar. Signed in with a status: the
// group with its buttons, and the e-mail panel.
void SecuritySettingsSection::rebuild() {
  const bool signedIn = services_.auth.isAuthenticated();
  const auto& status = services_.twoFactor.status();
  // Must come before the old group is removed: the timer's callback uses that group's progress
  // bar, which is destroyed with it.
  pulse_.disconnect();
  if (twoStep_ != nullptr) {
    twoStepSlot_.remove(*twoStep_);
    // The managed group is gone after remove(), so the pointer is cleared to keep the next rebuild
    // from removing it again.
    twoStep_ = nullptr;
  }
  if (note_ != nullptr) {
    noteSlot_.remove(*note_);
    note_ = nullptr;
  }
  if (signedIn) {
    twoStep_ = twoStepGroup();
    twoStepSlot_.pack_start(*twoStep_, false, false);
    twoStep_->show();
  }
  // A hidden slot takes no part in the box's spacing; an empty visible one would leave an extra
  // gap of 24 pixels.
  twoStepSlot_.set_visible(signedIn);
  if (signedIn && status) {
    // Created once and kept across rebuilds, so the codes typed in it, its status and its running
    // steps are not lost when the provider signals a change.
    if (!email_) {
      email_ = std::make_unique<EmailChangePanel>(services_, scope_);
      pack_start(*email_, false, false);
      reorder_child(*email_, -1);
      // The panel was added after the note's slot, so the slot is moved to the end again. The
      // order is then lock, 2-step, e-mail, note.
      reorder_child(noteSlot_, -1);
      email_->show();
    }
  } else if (email_ && !signedIn) {
    remove(*email_);
    email_.reset();
  }
  if (!signedIn) {
    auto* row = Gtk::manage(
        new SettingsOptionRow(SettingsOptionRowParams{.description = catalogueOf(scope_).securityAccountOnlyNote()}));
    if (Gtk::Label* description = row->descriptionLabel()) description->set_name("security-account-note");
    note_ = Gtk::manage(new SettingsGroup("", "", {row}));
    noteSlot_.pack_start(*note_, false, false);
    note_->show();
  }
  noteSlot_.set_visible(!signedIn);
}

// Builds the group for the present status: a pulsing bar while there is none, else the buttons
// with the details as the row's footer. It may set pulse_, so the caller has to disconnect the
// previous timer first.
Gtk::Widget* SecuritySettingsSection::twoStepGroup() {
  const AppLocalizations& texts = catalogueOf(scope_);
  const TwoFactorProvider& provider = services_.twoFactor;
  const auto& status = provider.status();
  std::string summary;
  if (status) summary = status->enabled ? texts.twoStepOnSummary() : texts.twoStepOffSummary();
  std::vector<Gtk::Widget*> rows;
  if (!status) {
    auto* progress = Gtk::manage(new Gtk::ProgressBar());
    progress->set_name("two-step-loading");
    progress->get_style_context()->add_class(settings_class::thinProgress);
    // Returning true keeps the timer going until pulse_ is disconnected. The bar is captured
    // directly because no member points to it.
    pulse_ = Glib::signal_timeout().connect(
        [progress] {
          progress->pulse();
          return true;
        },
        100);
    rows.push_back(progress);
  } else {
    const bool busy = provider.busy();
    // The button handlers capture this by value, since the local is gone by the time a button is
    // pressed.
    const TwoFactorUiServices flows{services_.key, services_.twoFactor, services_.platform};
    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    buttons->set_name("two-step-buttons");
    if (status->enabled) {
      auto* regenerate = Gtk::manage(new BaseButton(
          scope_, [this] { return catalogueOf(scope_).twoStepRegenerateCodesAction(); }, BaseButtonTone::secondary,
          [this, flows] { tasks_.start(regenerateCodes(flows), "New recovery codes failed"); },
          "dialog-password-symbolic"));
      regenerate->set_name("two-step-regenerate");
      regenerate->set_sensitive(!busy);
      auto* disable = Gtk::manage(new BaseButton(
          scope_, [this] { return catalogueOf(scope_).twoStepDisableAction(); }, BaseButtonTone::ghost,
          [this, flows] { tasks_.start(disableTwoStep(flows), "Turning 2-step off failed"); },
          "changes-allow-symbolic"));
      disable->set_name("two-step-disable");
      disable->set_sensitive(!busy);
      buttons->pack_start(*regenerate, false, false);
      buttons->pack_start(*disable, false, false);
    } else {
      auto* enable = Gtk::manage(new BaseButton(
          scope_, [this] { return catalogueOf(scope_).twoStepEnableAction(); }, BaseButtonTone::primary,
          [this, flows] { tasks_.start(startSetup(flows), "The 2-step set-up failed"); }, "changes-prevent-symbolic"));
      enable->set_name("two-step-enable");
      enable->set_sensitive(!busy);
      buttons->pack_start(*enable, false, false);
    }
    rows.push_back(Gtk::manage(new SettingsOptionRow(
        SettingsOptionRowParams{.control = buttons, .kind = SettingsControlKind::block, .footer = twoStepDetails()})));
  }
  auto* group = Gtk::manage(new SettingsGroup(texts.twoStepSectionTitle(), summary, std::move(rows)));
  group->set_name("two-step-group");
  return group;
}

// Collects what there is to say below the buttons, or returns null when there is nothing: 2-step
// off, no removal scheduled and no failure. Reads the status without checking it, so it may be
// called only when the provider has one.
Gtk::Widget* SecuritySettingsSection::twoStepDetails() {
  const AppLocalizations& texts = catalogueOf(scope_);
  const TwoFactorProvider& provider = services_.twoFactor;
  const TwoFactorStatus& status = *provider.status();
  std::vector<Gtk::Widget*> items;
  if (status.enabled) {
    // Two codes left already show in the error style; three still show as a plain description.
    const bool few = status.recoveryCodesRemaining <= 2;
    auto* count =
        makeSettingsLabel(few ? SettingsTextStyle::error : SettingsTextStyle::description, "two-step-codes-remaining");
    count->set_text(texts.twoStepRecoveryCodesRemaining(status.recoveryCodesRemaining));
    items.push_back(count);
  }
  // Checked apart from `enabled`, so a scheduled removal is shown whenever the status carries one.
  if (status.removalScheduledFor) {
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
    auto* message = makeSettingsLabel(SettingsTextStyle::title, "two-step-removal-pending");
    message->set_text(
        texts.twoStepRemovalPendingMessage(sectionDateTime(scope_, services_, status.removalScheduledFor->moment)));
    inner->pack_start(*message, false, false);
    TwoFactorProvider* twoFactor = &services_.twoFactor;
    auto* keepOn = Gtk::manage(new BaseButton(
        scope_, [this] { return catalogueOf(scope_).twoStepKeepOnAction(); }, BaseButtonTone::primary,
        [twoFactor] { spawn(twoFactor->cancelRemoval(), "Keeping 2-step on failed"); }, "security-high-symbolic"));
    keepOn->set_name("two-step-keep-on");
    keepOn->set_halign(Gtk::ALIGN_START);
    keepOn->set_sensitive(!provider.busy());
    inner->pack_start(*keepOn, false, false);
    items.push_back(Gtk::manage(new SettingsCallout(*inner, SettingsCalloutTone::danger)));
  }
  if (provider.failed()) {
    auto* error = makeSettingsLabel(SettingsTextStyle::error, "two-step-error");
    // A failure without a message of its own gets the generic text, so the label is not left blank
    // for want of one.
    error->set_text(provider.errorMessage().value_or(texts.authGenericError()));
    items.push_back(error);
  }
  if (items.empty()) return nullptr;
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  list->set_name("two-step-details");
  for (Gtk::Widget* item : items) list->pack_start(*item, false, false);
  return list;
}

}  // namespace lumarex::ui
