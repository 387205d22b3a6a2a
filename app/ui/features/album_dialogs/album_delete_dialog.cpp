/*
 * Guards the deletion of an album behind typing its title. One entry buffer links the parts: the
 * field writes to it, and each change runs albumDeleteConfirmed to switch the confirm button on or
 * off. The buttons close the route with true or false, and showAlbumDeleteDialog passes that on,
 * or none when there was no answer. Nothing is deleted here; that is left to the caller.
 */
#include "ui/features/album_dialogs/album_delete_dialog.hpp"

#include <gtkmm/box.h>

#include "themes/theme_css.hpp"
#include "ui/features/album_dialogs/album_dialog_parts.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// Packs the prompt, field and warning itself but only creates the two buttons; the dialog receives
// them through actions() and places them.
class DeleteContent : public Gtk::Box {
 public:
  DeleteContent(LocaleScope& scope, DialogCloser close, std::string title, bool keepsFolder)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), scope_(scope), close_(close), title_(std::move(title)) {
    // The title is the user's text: it goes into the prompt as plain text.
    auto* prompt = makeDialogLabel("album-delete-prompt");
    bindLabel(scope_, *prompt, [this] { return texts().deleteAlbumConfirmationPrompt(title_); });
    pack_start(*prompt, false, false);
    auto* field = Gtk::manage(new AppTextField(
        typed_, scope_, [this] { return texts().deleteAlbumFieldLabel(); }, AppTextFieldOptions{.autocorrect = false}));
    field->entry().set_name("album-delete-field");
    focusWhenShown(field->entry());
    pack_start(*field, false, false);
    auto* warning = makeDialogLabel("album-delete-warning", {album_dialog_class::warning});
    // keepsFolder is a constructor parameter and so is captured by value, while the title is a
    // member reached through this.
    bindLabel(scope_, *warning, [this, keepsFolder] {
      return keepsFolder ? texts().deleteLinkedAlbumKeepsFolderWarning() : texts().deleteAlbumWarning();
    });
    pack_start(*warning, false, false);
    // Answers false rather than an empty result, so the caller can tell Cancel from a dismissed
    // dialog.
    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::secondary,
        [this] { close_(RouteResult(false)); }));
    cancel_->set_name("album-delete-cancel");
    confirm_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().confirmDeleteAction(); }, BaseButtonTone::primary,
        [this] {
          // Compared again at the click, so true is answered only for a match at that moment,
          // whatever state the button is in.
          if (albumDeleteConfirmed(typed_->get_text().raw(), title_)) close_(RouteResult(true));
        }));
    confirm_->set_name("album-delete-confirm");
    confirm_->get_style_context()->add_class(album_dialog_class::dangerFilled);
    // Connected once confirm_ is set, because update() dereferences it.
    typed_->property_text().signal_changed().connect([this] { update(); });
    // No change has been signalled yet, so the first state is set by hand: with an empty field and
    // the title "Trip" the button starts insensitive.
    update();
    show_all();
  }

  std::vector<Gtk::Widget*> actions() { return {cancel_, confirm_}; }

 private:
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  void update() { confirm_->set_sensitive(albumDeleteConfirmed(typed_->get_text().raw(), title_)); }

  LocaleScope& scope_;
  DialogCloser close_;
  std::string title_;
  Glib::RefPtr<Gtk::EntryBuffer> typed_ = Gtk::EntryBuffer::create();
  BaseButton* cancel_ = nullptr;
  BaseButton* confirm_ = nullptr;
};

}  // namespace

bool albumDeleteConfirmed(const std::string& typed, const std::string& title) {
  // For the title "Trip 2", neither "trip 2" nor "Trip 2" with a trailing space matches.
  return typed == title;
}

Task<std::optional<bool>> showAlbumDeleteDialog(NavigatorKey key, Album album, bool keepsFolder) {
  Navigator* navigator = key.navigator();
  // Without a navigator there is nowhere to show the dialog, and the caller sees the same none as
  // for a dismissal.
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureAlbumDialogStyles();
    LocaleScope& scope = navigator->root().localeScope();
    // The closer keeps the route's address and checks that the navigator still contains it before
    // using it.
    auto* content = Gtk::manage(new DeleteContent(scope, DialogCloser{navigator, &route}, album.title, keepsFolder));
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).deleteAlbumAction(); }, *content, content->actions());
    dialog->set_name("album-delete-dialog");
    return dialog;
  });
  co_return resultAs<bool>(result);
}

}  // namespace lumarex::ui
