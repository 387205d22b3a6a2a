/*
 * Keeps one button in step with the sync source, the session and the locale. The constructor
 * connects their change signals and ends with a first rebuild; the signals later lead back there.
 * rebuild works out the state, swaps the button's child, shows or hides the parts and has
 * applyTexts set the tooltip. A click is routed by the state last built, so what opens fits the
 * icon on screen.
 */
#include "ui/features/sync_status/sync_status_indicator.hpp"

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/neighbours/sync_status_source.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/sync_status/spinning_sync_icon.hpp"
#include "ui/features/sync_status/sync_problem_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

SyncStatusIndicator::SyncStatusIndicator(LocaleScope& scope, SyncStatusIndicatorServices services, bool reserveSpace,
                                         double reservedWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      scope_(scope),
      services_(std::move(services)),
      reserveSpace_(reserveSpace),
      reservedWidth_(reservedWidth) {
  ensureComponentStyles();
  set_name("sync-status-indicator");
  set_valign(Gtk::ALIGN_CENTER);
  button_.set_name("sync-status-button");
  button_.set_relief(Gtk::RELIEF_NONE);
  button_.set_focus_on_click(false);
  button_.get_style_context()->add_class(css_class::iconButton);
  button_.set_size_request(kButtonSize, kButtonSize);
  button_.set_valign(Gtk::ALIGN_CENTER);
  button_.signal_clicked().connect(sigc::mem_fun(*this, &SyncStatusIndicator::onPressed));
  warning_.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  warning_.set_pixel_size(20);
  warning_.get_style_context()->add_class(component_class::errorText);
  warning_.show();
  // Whatever shows the indicator, only the state's own parts are shown.
  set_no_show_all(true);
  button_.set_no_show_all(true);
  pack_start(button_, false, false);
  syncChanged_ = services_.sync.signal_changed().connect(sigc::mem_fun(*this, &SyncStatusIndicator::rebuild));
  if (services_.signedIn != nullptr) {
    // Only whether the service ended the session matters here.
    sessionChanged_ = const_cast<SignedInFacts*>(services_.signedIn)->signal_changed().connect([this] {
      // Compares with the state on screen, so other session changes cost nothing. If the session
      // ends during a run, the state is still syncing: rebuild then keeps the spinner and only
      // sets the texts.
      if (serverEndedSession() != (state_ == SyncIndicatorState::serverSignedOut)) rebuild();
    });
  }
  localeChanged_ = scope_.signal_changed().connect(sigc::mem_fun(*this, &SyncStatusIndicator::rebuild));
  rebuild();
}

SyncStatusIndicator::~SyncStatusIndicator() {
  // The session slot is a lambda holding `this`, which sigc does not cut by itself when the widget
  // goes, so the connections are ended by hand.
  syncChanged_.disconnect();
  sessionChanged_.disconnect();
  localeChanged_.disconnect();
  if (button_.get_child() != nullptr) button_.remove();
}

bool SyncStatusIndicator::serverEndedSession() const {
  return services_.signedIn != nullptr && services_.signedIn->serverEndedSessionEmail().has_value();
}

void SyncStatusIndicator::rebuild() {
  const SyncIndicatorState next = syncIndicatorState(services_.sync, serverEndedSession(), reserveSpace_);
  // The same state keeps its widgets: a running spinner keeps turning.
  if (built_ && next == state_) {
    // A locale change arrives with the state unchanged, and its texts still have to be set.
    applyTexts();
    return;
  }
  // state_ starts as nothing, so without this flag a first result of nothing would return above
  // before anything was hidden.
  built_ = true;
  state_ = next;
  // The button holds one child, so it must be empty before the next add, and the spinner leaves it
  // before being destroyed.
  if (button_.get_child() != nullptr) button_.remove();
  spinner_.reset();
  switch (state_) {
    case SyncIndicatorState::nothing:
      // Hidden takes no room at all.
      button_.hide();
      hide();
      return;
    case SyncIndicatorState::reservedSpace:
      button_.hide();
      set_size_request(static_cast<int>(std::lround(reservedWidth_)), -1);
      show();
      return;
    case SyncIndicatorState::syncing:
      spinner_ = std::make_unique<SpinningSyncIcon>(20);
      spinner_->show();
      button_.add(*spinner_);
      // Nothing to press while a run is active.
      button_.set_sensitive(false);
      break;
    case SyncIndicatorState::serverSignedOut:
    case SyncIndicatorState::problem:
      button_.add(warning_);
      button_.set_sensitive(true);
      break;
  }
  // Asks for the same width as the empty box, so neighbours do not shift when an icon comes or
  // goes. It is a minimum: below kButtonSize the button's own 36 wins.
  set_size_request(reserveSpace_ ? static_cast<int>(std::lround(reservedWidth_)) : -1, -1);
  applyTexts();
  button_.show();
  show();
}

void SyncStatusIndicator::applyTexts() {
  const AppLocalizations& texts = catalogueOf(scope_);
  std::string tip;
  if (state_ == SyncIndicatorState::syncing) tip = texts.syncStatusSyncingTooltip();
  if (state_ == SyncIndicatorState::serverSignedOut) tip = texts.serverSignOutTooltip();
  if (state_ == SyncIndicatorState::problem) tip = texts.syncStatusErrorTooltip();
  // The two states without an icon have no text; their button is hidden.
  if (tip.empty()) return;
  button_.set_tooltip_text(tip);
  // The button shows only an icon, so screen readers get the tooltip as its name.
  if (auto accessible = button_.get_accessible()) accessible->set_name(tip);
}

void SyncStatusIndicator::onPressed() {
  if (state_ == SyncIndicatorState::serverSignedOut) {
    if (services_.openServerSignOutNotice) services_.openServerSignOutNotice();
  } else if (state_ == SyncIndicatorState::problem) {
    // Runs to its end on its own: the dialog and what is chosen in it belong
    // to the navigator and the sync engine, not to this indicator.
    spawn(showSyncProblemDialog(services_.key, services_.sync, services_.openCameraAlbumQuestion),
          "Sync problem dialog failed");
  }
}

}  // namespace lumarex::ui
