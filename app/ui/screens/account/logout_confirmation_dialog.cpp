/*
 * Puts the sign-out question to the user and brings the answer back as a LogoutChoice. The
 * coroutine at the end opens a BaseDialog around a LogoutContent, waits for the route to close and
 * converts its result. One DialogCloser serves both buttons, so each way of answering ends the
 * same route. The count of local-only media is reduced once to the flag atRisk_, which then
 * decides the warning, the first state of the check box and the localOnlyMedia field of the
 * answer.
 */
#include "ui/screens/account/logout_confirmation_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <algorithm>

#include "themes/theme_css.hpp"
#include "ui/features/album_dialogs/album_dialog_parts.hpp"
#include "ui/screens/account/dialog_scroll.hpp"
#include "ui/screens/account/two_factor/sensitive_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// The question, the warning and the keep box; scrolls when the window is
// too low for all of it.
class LogoutContent : public DialogScroll {
 public:
  // An unknown count is treated like a positive one: none gives atRisk_ true, 3 gives true, and
  // only a count that is 0 or less gives false. The initializer reads the parameter, so it does
  // not depend on count_ being set first.
  LogoutContent(LocaleScope& scope, DialogCloser answer, std::optional<std::int64_t> count)
      : DialogScroll(12), scope_(scope), answer_(answer), count_(count), atRisk_(!count || *count > 0) {
    set_name("logout-dialog-content");
    // The dialog's full width; the labels wrap inside it.
    set_min_content_width(BaseDialog::kMaxWidth - 32);
    column().get_style_context()->add_class(css_class::dialogContent);

    auto* body = makeDialogText("logout-dialog-body");
    bindLabel(scope_, *body, [this] { return texts().logoutDialogBody(); });
    column().pack_start(*body, false, false);
    if (atRisk_) {
      auto* warning = makeDialogText("logout-dialog-local-only", component_class::errorText);
      bindLabel(scope_, *warning, [this] {
        // The lambda reads the members when it runs, and the count is dereferenced only when it is
        // present. As atRisk_ holds here, a present count is above 0.
        return count_ ? texts().logoutDialogLocalOnlyBody(*count_) : texts().logoutDialogLocalOnlyUnknownBody();
      });
      column().pack_start(*warning, false, false);
    }
    auto* note = makeDialogText("logout-dialog-linked-note", css_class::muted);
    note->get_style_context()->add_class(textRoleClass("bodySmall"));
    bindLabel(scope_, *note, [this] { return texts().logoutDialogLinkedFoldersNote(); });
    column().pack_start(*note, false, false);
    // Without the library, the albums of folders linked from outside the
    // albums folder go with every other record, and discovery does not find
    // them again: the user hears that before choosing.
    auto* unlinked = makeDialogText("logout-dialog-unlinked-note", css_class::muted);
    unlinked->get_style_context()->add_class(textRoleClass("bodySmall"));
    bindLabel(scope_, *unlinked, [this] { return texts().logoutDialogUnlinkedFoldersNote(); });
    column().pack_start(*unlinked, false, false);

    // The box on the leading side, the label and its description beside it;
    // the whole row toggles it.
    keep_.set_name("logout-keep-media");
    // With a count of 0 the box starts unticked, so confirming straight away answers
    // keepLocalMedia false.
    keep_.set_active(atRisk_);
    keep_.set_valign(Gtk::ALIGN_START);
    // This local hides the method texts() for the rest of the constructor, which is why the
    // lambdas below write this->texts().
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* label = makeDialogText("logout-keep-media-label");
    label->get_style_context()->add_class(textRoleClass("titleSmall"));
    bindLabel(scope_, *label, [this] { return this->texts().logoutKeepMediaLabel(); });
    auto* description = makeDialogText("logout-keep-media-description", css_class::muted);
    description->get_style_context()->add_class(textRoleClass("bodySmall"));
    bindLabel(scope_, *description, [this] { return this->texts().logoutKeepMediaDescription(); });
    texts->set_margin_start(6);
    texts->pack_start(*label, false, false);
    texts->pack_start(*description, false, false);
    keep_.add(*texts);
    bindAccessibleName(scope_, keep_, [this] { return this->texts().logoutKeepMediaLabel(); });
    column().pack_start(keep_, false, false);

    // An empty RouteResult stands for no choice, so cancelling comes out of the coroutine as none.
    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return this->texts().logoutCancelAction(); }, BaseButtonTone::secondary,
        [this] { answer_(RouteResult()); }));
    cancel_->set_name("logout-cancel");
    confirm_ = Gtk::manage(new BaseButton(
        scope_, [this] { return this->texts().logoutAction(); }, BaseButtonTone::danger,
        [this] {
          // The box is read at the click, while atRisk_ stays as constructed. A count of 3 with
          // the tick removed answers keepLocalMedia false and localOnlyMedia true.
          answer_(RouteResult(LogoutChoice{.keepLocalMedia = keep_.get_active(), .localOnlyMedia = atRisk_}));
        }));
    confirm_->set_name("logout-confirm");
    show_all();
  }

  // The buttons are created here but not packed into the column; the dialog receives them in this
  // order, cancel before confirm.
  std::vector<Gtk::Widget*> actions() { return {cancel_, confirm_}; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }

 private:
  LocaleScope& scope_;
  DialogCloser answer_;
  // None when the count failed: then files may be at risk too.
  std::optional<std::int64_t> count_;
  bool atRisk_;
  Gtk::CheckButton keep_;
  BaseButton* cancel_ = nullptr;
  BaseButton* confirm_ = nullptr;
};

}  // namespace

Task<std::optional<LogoutChoice>> showLogoutConfirmationDialog(NavigatorKey key,
                                                               std::optional<std::int64_t> localOnlyMediaCount) {
  // Without a navigator there is no root to take the locale scope from, so this check has to come
  // before the builder runs.
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result =
      co_await showDialog(key, [navigator, localOnlyMediaCount](Route& route) -> std::unique_ptr<Gtk::Widget> {
        LocaleScope& scope = navigator->root().localeScope();
        // The title callback below keeps this raw pointer, so the content has to live as long as
        // the dialog that shows it.
        auto* content = Gtk::manage(new LogoutContent(scope, DialogCloser{navigator, &route}, localOnlyMediaCount));
        auto dialog = std::make_unique<BaseDialog>(
            navigator->key(), scope, [content] { return content->texts().logoutDialogTitle(); }, *content,
            content->actions());
        dialog->set_name("LogoutConfirmationDialog");
        return dialog;
      });
  co_return resultAs<LogoutChoice>(result);
}

}  // namespace lumarex::ui
