/*
 * Shows a dialog that explains a sync problem and offers one remedy: answering the camera album
 * question or running the sync again. The entry point finds the navigator and awaits a route whose
 * builder puts the live content into a dialog. That content reads the sync source afresh on each
 * change of sync state or language, so text, counts and the offered button stay current while the
 * dialog is open. Both remedies close the route first and act afterwards, using only what they
 * took out of the content beforehand. The mapping from error kind to text is a separate function
 * without state.
 */
#include "ui/components/sync_status/sync_problem_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "core/async.hpp"
#include "providers/neighbours/sync_status_source.hpp"
#include "themes/theme_css.hpp"
#include "ui/components/base_button.hpp"
#include "ui/components/base_dialog.hpp"
#include "ui/components/catalogue.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"

namespace lumarex::ui {
namespace {

// The body and the two kinds of actions, following the engine while open.
class SyncProblemContent : public Gtk::Box {
 public:
  SyncProblemContent(LocaleScope& scope, SyncStatusSource& sync, Navigator& navigator, Route& route,
                     std::function<void()> openCameraAlbumQuestion)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), scope_(scope), sync_(sync), navigator_(&navigator), route_(&route) {
    set_name("sync-problem-content");
    // `no_show_all` keeps a `show_all` on the dialog from revealing a count line that `refresh`
    // has hidden. It also makes `show_all` skip the message, hence the explicit `show` below.
    for (Gtk::Label* label : {&message_, &pending_, &parked_}) {
      label->set_xalign(0);
      label->set_line_wrap(true);
      label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      label->set_max_width_chars(48);
      label->get_style_context()->add_class(css_class::dialogContent);
      label->set_no_show_all(true);
    }
    message_.set_name("sync-problem-message");
    message_.show();
    pending_.set_name("sync-problem-pending");
    pending_.set_margin_top(12);
    parked_.set_name("sync-problem-parked");
    parked_.set_margin_top(4);
    pack_start(message_, false, false);
    pack_start(pending_, false, false);
    pack_start(parked_, false, false);

    close_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().closeAction(); }, BaseButtonTone::ghost, [this] { close(); }));
    close_->set_name("sync-problem-close");
    choose_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cameraAlbumQuestionChooseAction(); }, BaseButtonTone::primary,
        [this, open = std::move(openCameraAlbumQuestion)] {
          // Closing may end this content and the button that holds `open`.
          const std::function<void()> then = open;
          close();
          if (then) then();
        },
        "camera-photo-symbolic"));
    choose_->set_name("sync-problem-choose-camera");
    retry_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().retryAction(); }, BaseButtonTone::primary,
        [this] {
          // Bound to the source itself before closing, because closing may destroy this content
          // and reading `sync_` through `this` would then be invalid.
          SyncStatusSource& sync = sync_;
          close();
          // Not awaited: the run reports through the engine's state.
          sync.syncNow("manual-retry");
        },
        "view-refresh-symbolic"));
    retry_->set_name("sync-problem-retry");
    // Which of the two shows is this content's choice, whatever shows the dialog.
    for (BaseButton* button : {choose_, retry_}) {
      // The order matters: `show_all` makes the button's inner widgets visible, and would do
      // nothing once `no_show_all` is set. From then on `refresh` alone decides about the button.
      button->show_all();
      button->set_no_show_all(true);
    }
    syncChanged_ = sync_.signal_changed().connect(sigc::mem_fun(*this, &SyncProblemContent::refresh));
    localeChanged_ = scope_.signal_changed().connect(sigc::mem_fun(*this, &SyncProblemContent::refresh));
    // The signals report only later changes, so the first state has to be read here.
    refresh();
  }
  ~SyncProblemContent() override {
    // Disconnected before the members go, so that no signal can run `refresh` on labels that are
    // being destroyed.
    syncChanged_.disconnect();
    localeChanged_.disconnect();
  }

  // Hands over both remedies, though `refresh` keeps just one of them visible; the dialog can then
  // switch between them without being rebuilt.
  std::vector<Gtk::Widget*> actions() { return {close_, choose_, retry_}; }

 private:
  const AppLocalizations& texts() const { return catalogueOf(scope_); }

  void close() {
    // The route may have left the navigator by another way already. `route_` is dereferenced only
    // after this check, and a second close does nothing.
    if (navigator_->contains(route_)) navigator_->removeRoute(*route_, {});
  }

  void refresh() {
    const AppLocalizations& t = texts();
    // An error cleared meanwhile by a clean run leaves the generic text.
    message_.set_text(syncErrorMessageFor(t, sync_.lastErrorKind().value_or(SyncUiErrorKind::generic),
                                          sync_.cameraAlbumElsewhereFolder()));
    const std::int64_t pending = sync_.pendingDownloadCount();
    const std::int64_t parked = sync_.parkedDownloadCount();
    // The text is set even at zero and the line is then hidden. With 3 pending and 0 parked
    // downloads, the first line ends in ": 3" and the second does not show.
    pending_.set_text(t.syncOverviewPendingDownloadsLabel() + ": " + std::to_string(pending));
    pending_.set_visible(pending > 0);
    parked_.set_text(t.syncOverviewFailedDownloadsLabel() + ": " + std::to_string(parked));
    parked_.set_visible(parked > 0);
    // The button follows the open question and not the error kind, so the message may name a
    // different problem while the choice is offered.
    const bool question = sync_.cameraAlbumQuestionOpen();
    choose_->set_visible(question);
    retry_->set_visible(!question);
  }

  LocaleScope& scope_;
  SyncStatusSource& sync_;
  Navigator* navigator_;
  Route* route_;
  Gtk::Label message_;
  Gtk::Label pending_;
  Gtk::Label parked_;
  BaseButton* close_ = nullptr;
  BaseButton* choose_ = nullptr;
  BaseButton* retry_ = nullptr;
  sigc::connection syncChanged_;
  sigc::connection localeChanged_;
};

}  // namespace

std::string syncErrorMessageFor(const AppLocalizations& t, SyncUiErrorKind kind,
                                const std::optional<std::string>& folder) {
  // There is no `default`, so a compiler that checks enum switches can point out a new kind
  // without a case. `generic`, and any value without a case, reaches the return at the end.
  switch (kind) {
    case SyncUiErrorKind::connection:
      return t.syncErrorConnection();
    case SyncUiErrorKind::auth:
      return t.syncErrorAuth();
    case SyncUiErrorKind::quota:
      return t.syncErrorQuota();
    case SyncUiErrorKind::localStorage:
      return t.syncErrorStorage();
    case SyncUiErrorKind::partial:
      return t.syncErrorPartial();
    case SyncUiErrorKind::ownStorageCredentialsMissing:
      return t.syncErrorOwnStorageCredentialsMissing();
    case SyncUiErrorKind::ownStorageCredentialsRejected:
      return t.syncErrorOwnStorageCredentialsRejected();
    case SyncUiErrorKind::ownStorageHostKeyChanged:
      return t.syncErrorOwnStorageHostKeyChanged();
    case SyncUiErrorKind::ownStorageUnsupported:
      return t.syncErrorOwnStorageUnsupported();
    case SyncUiErrorKind::ownStorageLocationMismatch:
      return t.syncErrorOwnStorageLocationMismatch();
    case SyncUiErrorKind::ownStorageNotConfigured:
      return t.syncErrorOwnStorageNotConfigured();
    case SyncUiErrorKind::mediaLocationAccessMissing:
      return t.syncErrorMediaLocationAccessMissing();
    case SyncUiErrorKind::filesTooLarge:
      return t.syncErrorFilesTooLarge();
    case SyncUiErrorKind::libraryDiffers:
      return t.syncErrorLibraryDiffers();
    case SyncUiErrorKind::albumsHeld:
      return t.syncErrorAlbumsHeld();
    case SyncUiErrorKind::albumsOverlap:
      return t.syncErrorAlbumsOverlap();
    case SyncUiErrorKind::cameraAlbumUnanswered:
      return t.syncErrorCameraAlbumUnanswered();
    case SyncUiErrorKind::cameraAlbumElsewhere:
      // The only text that uses `folder`; when none is known the name is left empty instead of
      // reading an empty optional.
      return t.syncErrorCameraAlbumElsewhere(folder.value_or(std::string()));
    case SyncUiErrorKind::generic:
      break;
  }
  return t.syncErrorGeneric();
}

Task<void> showSyncProblemDialog(NavigatorKey key, SyncStatusSource& sync,
                                 std::function<void()> openCameraAlbumQuestion) {
  Navigator* navigator = key.navigator();
  // Without a navigator there is nowhere to show a dialog, so the task finishes at once and
  // `openCameraAlbumQuestion` is not called.
  if (navigator == nullptr) co_return;
  // The builder captures by value, and capturing the reference `sync` that way would copy the
  // source object. The pointer keeps the content on the caller's source, which must outlive the
  // dialog.
  SyncStatusSource* source = &sync;
  co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    auto* content = Gtk::manage(new SyncProblemContent(scope, *source, *navigator, route, openCameraAlbumQuestion));
    // The title is a function, so it can be looked up again in the current catalogue. Its `&scope`
    // refers to the root's own scope object and not to a local one, so it stays valid after the
    // builder returns.
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).syncProblemDialogTitle(); }, *content, content->actions());
    dialog->set_name("sync-problem-dialog");
    return dialog;
  });
}

}  // namespace lumarex::ui
