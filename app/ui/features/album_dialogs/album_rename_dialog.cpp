/*
 * Lets the user edit an album's title and returns the trimmed text. The field and the Save button
 * lead to the same submit(), which closes the route with the name, while each edit switches Save
 * on or off by whether anything but white space is left. The album itself is not changed here; the
 * caller gets the new title or none.
 */
#include "ui/features/album_dialogs/album_rename_dialog.hpp"

#include <gtkmm/box.h>

#include "core/trim_white_space.hpp"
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

// Owns the entry buffer that the field, the Save state and submit() work on. The buttons are
// created here but placed by the dialog, which takes them from actions().
class RenameContent : public Gtk::Box {
 public:
  RenameContent(LocaleScope& scope, DialogCloser close, const std::string& title)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), scope_(scope), close_(close) {
    // Filled before the change handler is connected, so this does not run the handler while save_
    // is still null.
    name_->set_text(title);
    auto* hint = makeDialogLabel("album-rename-hint", {css_class::muted});
    bindLabel(scope_, *hint, [this] { return texts().renameAlbumHint(); });
    pack_start(*hint, false, false);
    auto* field = Gtk::manage(new AppTextField(
        name_, scope_, [this] { return texts().renameAlbumFieldLabel(); },
        AppTextFieldOptions{.onSubmitted = [this] { submit(); }}));
    field->entry().set_name("album-rename-field");
    focusWhenShown(field->entry());
    pack_start(*field, false, false);
    // An empty result, read back as none; a cancelled rename and a dismissed one look the same to
    // the caller.
    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::secondary, [this] { close_({}); }));
    cancel_->set_name("album-rename-cancel");
    save_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().saveAction(); }, BaseButtonTone::primary, [this] { submit(); }));
    save_->set_name("album-rename-save");
    // Tests the trimmed text, so a field of three spaces turns Save off and " Trip " leaves it on.
    name_->property_text().signal_changed().connect(
        [this] { save_->set_sensitive(!trimWhiteSpace(name_->get_text().raw()).empty()); });
    // Sets the first state by hand, since the filling above came before the handler: an album with
    // a blank title opens with Save off.
    save_->set_sensitive(!trimWhiteSpace(name_->get_text().raw()).empty());
    show_all();
  }

  std::vector<Gtk::Widget*> actions() { return {cancel_, save_}; }

 private:
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  // Checks for blank text itself because the field can submit without going through the Save
  // button. " Trip " closes with "Trip"; blank text leaves the dialog open.
  void submit() {
    // Copied into an owned string within this statement, since the text from get_text() is a
    // temporary that ends with it.
    const std::string name(trimWhiteSpace(name_->get_text().raw()));
    if (!name.empty()) close_(RouteResult(name));
  }

  LocaleScope& scope_;
  DialogCloser close_;
  Glib::RefPtr<Gtk::EntryBuffer> name_ = Gtk::EntryBuffer::create();
  BaseButton* cancel_ = nullptr;
  BaseButton* save_ = nullptr;
};

}  // namespace

Task<std::optional<std::string>> showAlbumRenameDialog(NavigatorKey key, Album album) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    // The title is only read during construction, to fill the buffer; the content keeps no
    // reference to the album.
    auto* content = Gtk::manage(new RenameContent(scope, DialogCloser{navigator, &route}, album.title));
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).renameAlbumAction(); }, *content, content->actions());
    dialog->set_name("album-rename-dialog");
    return dialog;
  });
  // Asks for std::string, the type submit() puts into the result.
  co_return resultAs<std::string>(result);
}

}  // namespace lumarex::ui
