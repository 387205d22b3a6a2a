/*
 * Asks for the name of a new album and returns it trimmed. Save is not switched off for a blank
 * name; submit() shows an error under the field instead, and the next edit takes it away. The
 * error's flag, text and visibility change together in setError, which the submit, edit and
 * language handlers all go through. The album is created by the caller, not here.
 */
#include "ui/features/album_dialogs/create_empty_album_dialog.hpp"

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
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// The error label and showingError_ describe one state, so change them through setError and not
// one by one.
class CreateAlbumContent : public Gtk::Box {
 public:
  CreateAlbumContent(LocaleScope& scope, DialogCloser close)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), scope_(scope), close_(close) {
    auto* hint = makeDialogLabel("create-album-hint", {css_class::muted});
    bindLabel(scope_, *hint, [this] { return texts().createEmptyAlbumHint(); });
    pack_start(*hint, false, false);
    auto* fieldColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    auto* field = Gtk::manage(new AppTextField(
        name_, scope_, [this] { return texts().newAlbumNameLabel(); },
        AppTextFieldOptions{.onSubmitted = [this] { submit(); }}));
    field->entry().set_name("create-album-field");
    focusWhenShown(field->entry());
    fieldColumn->pack_start(*field, false, false);
    // The c_str() pointer is needed only during this call: makeDialogLabel adds the classes before
    // it returns and does not keep the list.
    error_ = makeDialogLabel("create-album-error", {component_class::errorText, textRoleClass("bodySmall").c_str()});
    // Keeps show_all() below from revealing the empty error line; from here on set_visible in
    // setError decides.
    error_->set_no_show_all(true);
    fieldColumn->pack_start(*error_, false, false);
    pack_start(*fieldColumn, false, false);
    // The first edit after an error clears it.
    name_->property_text().signal_changed().connect([this] { setError(false); });
    // The error's text is not bound like the other labels, because it is empty at times. Calling
    // setError with the current flag rewrites it in the new language and leaves its visibility as
    // it was.
    localeChanged_ = scope_.signal_changed().connect([this] { setError(showingError_); });
    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::ghost, [this] { close_({}); }));
    cancel_->set_name("create-album-cancel");
    save_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().saveAction(); }, BaseButtonTone::primary, [this] { submit(); }));
    save_->set_name("create-album-save");
    show_all();
  }
  // The scope belongs to the app's root and can outlive this widget. The handler is a lambda
  // holding this, which sigc does not track, so a language change after destruction would call
  // into freed memory without the disconnect.
  ~CreateAlbumContent() override { localeChanged_.disconnect(); }

  std::vector<Gtk::Widget*> actions() { return {cancel_, save_}; }

 private:
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  // Reached from the field and from Save. "  Trip " closes with "Trip"; a blank name shows the
  // error and keeps the dialog open for another try.
  void submit() {
    const std::string name(trimWhiteSpace(name_->get_text().raw()));
    if (name.empty()) {
      setError(true);
      return;
    }
    close_(RouteResult(name));
  }
  // Takes the wanted state rather than toggling, so repeating a call is harmless: typing five
  // letters with no error showing just sets an empty text and hides the label five times.
  void setError(bool shown) {
    showingError_ = shown;
    error_->set_text(shown ? texts().newAlbumNameRequiredMessage() : std::string());
    error_->set_visible(shown);
  }

  LocaleScope& scope_;
  DialogCloser close_;
  Glib::RefPtr<Gtk::EntryBuffer> name_ = Gtk::EntryBuffer::create();
  Gtk::Label* error_ = nullptr;
  bool showingError_ = false;
  sigc::connection localeChanged_;
  BaseButton* cancel_ = nullptr;
  BaseButton* save_ = nullptr;
};

}  // namespace

// None stands for a cancelled dialog, a dismissed one and a missing navigator alike; a returned
// name is not blank, because submit() is the one place that closes with text.
Task<std::optional<std::string>> showCreateEmptyAlbumDialog(NavigatorKey key) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureAlbumDialogStyles();
    LocaleScope& scope = navigator->root().localeScope();
    auto* content = Gtk::manage(new CreateAlbumContent(scope, DialogCloser{navigator, &route}));
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).createEmptyAlbumTitle(); }, *content, content->actions());
    dialog->set_name("create-album-dialog");
    return dialog;
  });
  co_return resultAs<std::string>(result);
}

}  // namespace lumarex::ui
