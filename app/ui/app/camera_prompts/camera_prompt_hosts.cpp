/*
 * Four container widgets that each wrap a child and turn signals from a data source into a
 * question or a progress card. The three question hosts follow one pattern: a signal or the
 * constructor calls evaluate(), which checks the source and the host's flags, then starts a
 * coroutine that waits for a frame before it opens a dialog. Those flags are what keeps repeated
 * signals from stacking dialogs, so the points where they are set and cleared matter as much as
 * the dialog calls. The progress overlay has no coroutine and redraws its card directly from the
 * source's counters.
 */
#include "ui/app/camera_prompts/camera_prompt_hosts.hpp"

#include <algorithm>

#include "core/async.hpp"
#include "core/log.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/settings_provider.hpp"
#include "themes/theme_css.hpp"
#include "ui/app/camera_prompts/camera_prompt_dialogs.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

// This desktop neither gates the photo library nor asks for it inside the
// app, and has no separate file-management access to offer.
constexpr bool kPlatformGatesPhotoLibrary = false;
constexpr bool kPlatformAsksForPhotoAccess = false;
constexpr bool kPlatformOffersFullFileAccess = false;

constexpr int kTabletShortSide = 600;

// Denied counts as waiting too, because the explainer can then lead to the settings; authorized
// and limited access need no prompt.
bool waitsForAccess(DeviceMediaAcquisitionPermissionStatus status) {
  return status == DeviceMediaAcquisitionPermissionStatus::notDetermined ||
         status == DeviceMediaAcquisitionPermissionStatus::denied;
}

// Only the child is shown here; showing the host itself is left to its owner.
void wrap(Gtk::Box& host, Gtk::Widget& child, const char* name) {
  host.set_name(name);
  host.pack_start(child, true, true);
  child.show();
}

}  // namespace

MediaLibraryPermissionHost::MediaLibraryPermissionHost(Gtk::Widget& child, Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(std::move(options)) {
  wrap(*this, child, "MediaLibraryPermissionHost");
  options_.camera.signal_changed().connect(sigc::mem_fun(*this, &MediaLibraryPermissionHost::evaluate));
  if (options_.signedIn != nullptr) {
    options_.signedIn->signal_changed().connect(sigc::mem_fun(*this, &MediaLibraryPermissionHost::evaluate));
  }
  if (options_.settings != nullptr) {
    options_.settings->signal_changed().connect(sigc::mem_fun(*this, &MediaLibraryPermissionHost::evaluate));
  }
  // The condition may already hold at construction, when no signal would come to announce it.
  evaluate();
}

bool MediaLibraryPermissionHost::promptDue() const {
  // With both constants false this returns here, and the account and status checks below are not
  // reached.
  if (!kPlatformGatesPhotoLibrary || !kPlatformAsksForPhotoAccess) return false;
  const bool signedIn = options_.signedIn != nullptr && options_.signedIn->signedIn();
  // A missing provider counts as "no", so with neither provider set the prompt is not due.
  const bool withoutAccount = options_.settings != nullptr && options_.settings->usesAppWithoutAccount();
  return (signedIn || withoutAccount) && !asked_ && !showing_ && !evaluating_ &&
         waitsForAccess(options_.camera.permissionStatus());
}

void MediaLibraryPermissionHost::evaluate() {
  const std::optional<std::string> token = options_.sessionToken ? options_.sessionToken() : std::nullopt;
  // Any change of token allows one more question, including a change to or from no token. After
  // asking under token A, a repeated signal with A stays quiet, while token B clears the flag.
  if (token != lastToken_) {
    lastToken_ = token;
    asked_ = false;
  }
  if (promptDue()) {
    tasks_.start(maybePrompt(), "Photo access prompt failed");
    return;
  }
  if (kPlatformOffersFullFileAccess && !showing_ && options_.settings != nullptr) {
    // Offered once; the settings remember it.
    tasks_.start(showExplainer(false), "Photo access prompt failed");
  }
}

Task<void> MediaLibraryPermissionHost::maybePrompt() {
  co_await afterFrame(*this);
  // evaluating_ is not set until after the frame, so several signals can each start this coroutine
  // in the meantime. The first to get here sets asked_, and the later ones stop at this check.
  if (showing_ || asked_) co_return;
  evaluating_ = true;
  try {
    const DeviceMediaAcquisitionPermissionStatus status = options_.camera.permissionStatus();
    if (waitsForAccess(status)) {
      asked_ = true;
      co_await showExplainer(status == DeviceMediaAcquisitionPermissionStatus::denied);
    }
  } catch (const std::exception& error) {
    log::debug(std::string("Photo access prompt failed: ") + error.what());
  }
  // Reached after a failure too, since the exception is caught above; if the flag stayed set,
  // promptDue() would remain false for the rest of this host's life.
  evaluating_ = false;
}

Task<void> MediaLibraryPermissionHost::showExplainer(bool refused) {
  if (!options_.key.mounted()) co_return;
  showing_ = true;
  std::optional<MediaLibraryPermissionChoice> choice;
  try {
    choice = co_await showMediaLibraryPermissionDialog(options_.key, refused);
  } catch (const std::exception& error) {
    log::debug(std::string("Photo access prompt failed: ") + error.what());
  }
  showing_ = false;
  if (choice == MediaLibraryPermissionChoice::openSettings) {
    (void)co_await options_.camera.openPermissionSettings();
  } else if (choice == MediaLibraryPermissionChoice::allow) {
    co_await options_.camera.requestAccess();
    // The outcome is read back from the source, as the request itself hands no result to this
    // code.
    const auto status = options_.camera.permissionStatus();
    if (status == DeviceMediaAcquisitionPermissionStatus::authorized ||
        status == DeviceMediaAcquisitionPermissionStatus::limited) {
      if (options_.reloadAlbums) options_.reloadAlbums();
    } else if (status == DeviceMediaAcquisitionPermissionStatus::denied) {
      // A refusal brings the explainer back in its refused form. asked_ does not block this,
      // because the call bypasses promptDue().
      co_await showExplainer(true);
    }
  }
}

CameraImportOptInHost::CameraImportOptInHost(Gtk::Widget& child, NavigatorKey key, CameraImportPromptSource& camera)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), key_(std::move(key)), camera_(camera) {
  wrap(*this, child, "CameraImportOptInHost");
  camera_.signal_changed().connect(sigc::mem_fun(*this, &CameraImportOptInHost::evaluate));
  evaluate();
}

void CameraImportOptInHost::evaluate() {
  if (showing_ || dismissed_ || !camera_.historyImportDialogReady()) return;
  // Set before the coroutine starts, not when the dialog opens, so signals arriving during the
  // frame wait cannot start a second question.
  showing_ = true;
  tasks_.start(ask(), "Camera history question failed");
}

Task<void> CameraImportOptInHost::ask() {
  co_await afterFrame(*this);
  std::optional<CameraHistoryImportDecision> decision;
  std::string albumName;
  try {
    // Read after the frame wait, since a widget has no useful allocation before layout. The
    // shorter side decides: 600 by 900 gives the tablet name, 599 by 900 the phone name.
    const int shortSide = std::min(get_allocated_width(), get_allocated_height());
    LocaleScope* scope = key_.navigator() != nullptr ? &key_.navigator()->root().localeScope() : nullptr;
    // Without a navigator there is no locale to follow, so the album name falls back to English.
    const AppLocalizations& texts = scope != nullptr ? catalogueOf(*scope) : lookupAppLocalizations(Language::en);
    albumName =
        shortSide >= kTabletShortSide ? texts.cameraHistoryAlbumNameTablet() : texts.cameraHistoryAlbumNamePhone();
    decision = co_await showCameraHistoryImportDialog(key_, camera_, albumName);
  } catch (const std::exception& error) {
    log::debug(std::string("Camera history question failed: ") + error.what());
  }
  showing_ = false;
  if (!decision) {
    // No decision, whether the dialog was closed or failed, silences the question for as long as
    // this host lives.
    dismissed_ = true;
    co_return;
  }
  // The decision is kept even when this host goes while it is applied.
  spawn(camera_.applyHistoryImportDecision(*decision, std::move(albumName)), "Camera history question failed");
}

CameraAlbumQuestionHost::CameraAlbumQuestionHost(Gtk::Widget& child, NavigatorKey key, CameraAlbumQuestionSource* sync)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), key_(std::move(key)), sync_(sync) {
  wrap(*this, child, "CameraAlbumQuestionHost");
  if (sync_ != nullptr) sync_->signal_changed().connect(sigc::mem_fun(*this, &CameraAlbumQuestionHost::evaluate));
  evaluate();
}

CameraAlbumQuestionHost::~CameraAlbumQuestionHost() {
  life_.revoke();
}

void CameraAlbumQuestionHost::evaluate() {
  // pending_ covers the wait for a page and asking_ the open dialog, so together they block a
  // second coroutine throughout. A null source simply means there is nothing to ask.
  if (sync_ == nullptr || asking_ || pending_ || !sync_->cameraAlbumQuestionDue()) return;
  pending_ = true;
  // Runs to its end on its own: the answer is written to the sync settings
  // after the dialog, and that write lands even when this host goes.
  spawn(ask(), "Camera album question failed");
}

Task<void> CameraAlbumQuestionHost::ask() {
  // The coroutine can outlive the host, so after each wait the token is checked before any member
  // is touched.
  const LifeToken alive = life_.token();
  // Without a page yet, try again after the next frame.
  do {
    co_await afterFrame(*this);
    if (!alive) co_return;
  } while (key_.navigator() == nullptr || key_.navigator()->top() == nullptr);
  pending_ = false;
  // The question may have been settled while waiting for a page, so it is checked again. Nothing
  // suspends between clearing pending_ and setting asking_, which leaves no gap for evaluate().
  if (asking_ || !sync_->cameraAlbumQuestionDue()) co_return;
  asking_ = true;
  try {
    co_await showCameraAlbumQuestion(key_, *sync_);
  } catch (const std::exception& error) {
    log::debug(std::string("Camera album question failed: ") + error.what());
  }
  if (alive) asking_ = false;
}

CameraImportProgressOverlay::CameraImportProgressOverlay(Gtk::Widget& child, CameraImportPromptSource& camera,
                                                         LocaleScope& scope)
    : camera_(camera), scope_(scope) {
  set_name("CameraImportProgressOverlay");
  add(child);
  child.show();
  card_.set_name("cameraImportProgressCard");
  card_.get_style_context()->add_class(css_class::card);
  card_.set_halign(Gtk::ALIGN_CENTER);
  card_.set_valign(Gtk::ALIGN_END);
  card_.set_margin_bottom(24);
  // Keeps a show_all() on a parent from revealing the card; refresh() alone decides that. It also
  // means the label and bar must be shown one by one below.
  card_.set_no_show_all(true);
  label_.set_name("cameraImportProgressLabel");
  bar_.set_size_request(220, 4);
  card_.pack_start(label_, false, false);
  card_.pack_start(bar_, false, false);
  label_.show();
  bar_.show();
  add_overlay(card_);
  set_overlay_pass_through(card_, true);
  changed_ = camera_.signal_changed().connect(sigc::mem_fun(*this, &CameraImportProgressOverlay::refresh));
  language_ = scope_.signal_changed().connect(sigc::mem_fun(*this, &CameraImportProgressOverlay::refresh));
  refresh();
}

CameraImportProgressOverlay::~CameraImportProgressOverlay() {
  // The automatic disconnect of a sigc slot comes only with the base class, after the card and
  // label are already destroyed, so both connections are cut here first.
  changed_.disconnect();
  language_.disconnect();
}

void CameraImportProgressOverlay::refresh() {
  // The minimum of two also keeps the total from being zero in the division below.
  const bool shown = camera_.isProcessing() && camera_.importProgressTotal() >= 2;
  card_.set_visible(shown);
  if (!shown) return;
  const int done = camera_.importProgressDone();
  const int total = camera_.importProgressTotal();
  label_.set_text(catalogueOf(scope_).cameraImportProgressLabel(done, total));
  // 3 of 12 gives 0.25, where integer division would give 0; a count past the total, such as 13 of
  // 12, is held at 1.
  bar_.set_fraction(std::clamp(static_cast<double>(done) / total, 0.0, 1.0));
}

}  // namespace lumarex::ui
