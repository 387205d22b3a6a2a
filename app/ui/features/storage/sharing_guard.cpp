/*
 * Decides from the sync status whether sharing may go ahead and, if not, holds the caller until an
 * explanatory dialog has closed. ensureStorageAllowsSharing reads the capabilities once through
 * storageForSharing, then either answers true or awaits showSharingNotAvailableDialog and answers
 * false. That dialog yields no choice; its end only lets the waiting coroutine continue.
 */
#include "ui/features/storage/sharing_guard.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "themes/theme_css.hpp"
#include "ui/features/storage/storage_glyph.hpp"
#include "ui/features/storage/storage_kind_texts.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

constexpr int kGlyphSize = 32;

class NotAvailableContent : public Gtk::Box {
 public:
  NotAvailableContent(LocaleScope& scope, StorageKind kind, std::function<void()> close)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 14), scope_(scope) {
    set_name("sharing-unavailable-body");
    glyph_.set_name("sharing-unavailable-icon");
    message_.set_name("sharing-unavailable-message");
    message_.set_line_wrap(true);
    message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    message_.set_xalign(0);
    // A width of its own, so the dialog is not measured at the width of
    // the message's longest word.
    message_.set_width_chars(32);
    message_.set_max_width_chars(40);
    // The bound text reaches the scope through this object, so it must not be evaluated after the
    // content is destroyed. The kind is copied and stays fixed for the life of the dialog.
    bindLabel(scope_, message_,
              [this, kind] { return texts().shareAlbumStorageUnsupportedMessage(storageKindLabel(texts(), kind)); });
    pack_start(glyph_, false, false);
    pack_start(message_, true, true);
    // The button is created here but not packed into the body: actions() passes it to the dialog
    // as its only action.
    close_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().closeAction(); }, BaseButtonTone::primary, [close] { close(); }));
    close_->set_name("sharing-unavailable-close");
    show_all();
  }

  std::vector<Gtk::Widget*> actions() { return {close_}; }

 private:
  const AppLocalizations& texts() const { return catalogueOf(scope_); }

  LocaleScope& scope_;
  StorageGlyph glyph_{StorageGlyph::Shape::cloudStruckThrough, "lumarex_muted", kGlyphSize};
  Gtk::Label message_;
  BaseButton* close_ = nullptr;
};

}  // namespace

StorageCapabilities storageForSharing(const SyncStatusSource& sync) {
  const auto status = sync.storageStatus();
  return status ? status->capabilities : StorageCapabilities{};
}

Task<bool> ensureStorageAllowsSharing(NavigatorKey key, const SyncStatusSource& sync) {
  const StorageCapabilities storage = storageForSharing(sync);
  if (storage.sharing) co_return true;
  co_await showSharingNotAvailableDialog(std::move(key), storage.kind);
  // The status is not read again after the wait, so a change of storage while the dialog was open
  // counts only at the next call.
  co_return false;
}

Task<void> showSharingNotAvailableDialog(NavigatorKey key, std::optional<StorageKind> kind) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  const StorageKind named = kind.value_or(StorageKind::webdav);
  co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    auto close = [navigator, routePtr = &route] {
      // The result is empty because callers wait for the closing alone. The contains check makes a
      // repeated or late click harmless to a route already removed.
      if (navigator->contains(routePtr)) navigator->removeRoute(*routePtr, RouteResult());
    };
    // Created before the dialog because the dialog's constructor needs both the body and the
    // button that the body made.
    auto* content = Gtk::manage(new NotAvailableContent(scope, named, close));
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).shareAlbumAction(); }, *content, content->actions());
    dialog->set_name("sharing-unavailable-dialog");
    return dialog;
  });
}

}  // namespace lumarex::ui
