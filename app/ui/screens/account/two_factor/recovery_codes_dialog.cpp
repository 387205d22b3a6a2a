/*
 * Shows a set of recovery codes as one selectable block of text and waits until the user confirms
 * having seen them. The codes are joined into a single string, which feeds both the label and the
 * copy button. A SensitiveView held by the content marks the view for as long as it is open and
 * takes care of the clipboard copy. The done button removes the route, which lets the awaiting
 * coroutine finish.
 */
#include "ui/screens/account/two_factor/recovery_codes_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <openssl/crypto.h>

#include "themes/theme_css.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/screens/account/two_factor/sensitive_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// Puts a line break between codes but none at the end: "a", "b" becomes "a", a break, "b". An
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& codes) {
  std::string out;
  for (const std::string& code : codes) {
    if (!out.empty()) out += '\n';
    out += code;
  }
  return out;
}

// Owns the joined codes and the SensitiveView for the dialog's lifetime. The action buttons are
// created here but placed by the BaseDialog, as in the code prompt.
class CodesContent : public Gtk::Box {
 public:
  CodesContent(Route& route, Navigator& navigator, std::shared_ptr<AppLockPlatform> platform,
               std::vector<std::string> codes)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        route_(&route),
        navigator_(&navigator),
        scope_(navigator.root().localeScope()),
        sensitive_(std::move(platform)),
        text_(joined(codes)) {
    // text_ has been filled by the initialiser list at this point, so the separate strings of this
    // parameter can be wiped.
    for (std::string& code : codes) OPENSSL_cleanse(code.data(), code.size());
    ensureSettingsStyles();
    set_name("recovery-codes-content");
    get_style_context()->add_class(css_class::dialogContent);
    auto* intro = makeDialogText("recovery-codes-intro");
    bindLabel(scope_, *intro, [this] { return texts().twoStepRecoveryCodesIntro(); });
    pack_start(*intro, false, false);

    codes_.set_name("recovery-codes-list");
    codes_.set_text(text_);
    codes_.set_xalign(0.0f);
    styleSecretText(codes_, 1.0, 1.0);
    box_.set_name("recovery-codes-box");
    box_.get_style_context()->add_class(settings_class::callout);
    box_.get_style_context()->add_class(settings_class::calloutNeutral);
    box_.pack_start(codes_, false, false);
    pack_start(box_, false, false);

    copy_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().twoStepRecoveryCodesCopyAction(); }, BaseButtonTone::secondary,
        [this] {
          // Passes a copy, so the SensitiveView keeps its own string and does not depend on text_
          // staying intact.
          sensitive_.copy(text_);
          showMessage(navigator_->key(), SnackBar{.text = texts().twoStepSetupCopiedMessage()});
        }));
    copy_->set_name("recovery-codes-copy");
    done_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().twoStepRecoveryCodesDoneAction(); }, BaseButtonTone::primary,
        [this] {
          if (navigator_->contains(route_)) navigator_->removeRoute(*route_, RouteResult(true));
        }));
    done_->set_name("recovery-codes-done");
    show_all();
  }
  // The body runs before the members are destroyed: the label lets go of the text, text_ is wiped,
  // and then sensitive_ clears the clipboard from its own copy.
  ~CodesContent() override {
    codes_.set_text("");
    OPENSSL_cleanse(text_.data(), text_.size());
  }

  std::vector<Gtk::Widget*> actions() { return {copy_, done_}; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  LocaleScope& scope() { return scope_; }

 private:
  Route* route_;
  Navigator* navigator_;
  LocaleScope& scope_;
  SensitiveView sensitive_;
  std::string text_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label codes_;
  BaseButton* copy_ = nullptr;
  BaseButton* done_ = nullptr;
};

}  // namespace

// The codes come by value because the coroutine outlives the call that starts it. With no
// navigator it ends without showing them, and the caller gets no sign of that.
Task<void> showRecoveryCodesDialog(NavigatorKey key, std::shared_ptr<AppLockPlatform> platform,
                                   std::vector<std::string> codes) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  co_await showDialog(
      key,
      [navigator, platform, codes](Route& route) -> std::unique_ptr<Gtk::Widget> {
        auto* content = Gtk::manage(new CodesContent(route, *navigator, platform, codes));
        auto dialog = std::make_unique<BaseDialog>(
            navigator->key(), content->scope(), [content] { return content->texts().twoStepRecoveryCodesTitle(); },
            *content, content->actions());
        dialog->set_name("RecoveryCodesDialog");
        // Only the done button closes it.
        dialog->closeButton().hide();
        // Hiding alone would not last, since a later show_all on the dialog would bring the button
        // back.
        dialog->closeButton().set_no_show_all(true);
        return dialog;
      },
      false);
}

}  // namespace lumarex::ui
