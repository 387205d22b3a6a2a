/*
 * Lists the turns and flips of a picture as rows, where a click on a row is the whole decision: it
 * closes the dialog with that transform and the state of the copy checkbox. There is no Apply
 * button, so the checkbox has to be set before a row is clicked. A hint under it tells what will
 * happen to the picture and is rewritten on each toggle and language change.
 */
#include "ui/features/media_actions/crop/rotate_flip_dialog.hpp"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <memory>

#include "ui/features/media_actions/crop/edit_dialog_parts.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

struct RowLook {
  MediaTransform transform;
  const char* id;
  const char* icon;
  // A pointer to the catalogue's method and not a text, so the table can be static while the
  // wording is fetched from the current language.
  std::string (AppLocalizations::*label)() const;
};

// The rows appear in this order, and each id becomes part of its button's widget name. A further
// transform needs only an entry here to get a working row.
const RowLook kRows[] = {
    {MediaTransform::rotateRight, "rotateRight", "object-rotate-right-symbolic",
     &AppLocalizations::mediaRotateRightAction},
    {MediaTransform::rotateLeft, "rotateLeft", "object-rotate-left-symbolic", &AppLocalizations::mediaRotateLeftAction},
    {MediaTransform::rotate180, "rotate180", "camera-switch-symbolic", &AppLocalizations::mediaRotate180Action},
    {MediaTransform::flipHorizontal, "flipHorizontal", "object-flip-horizontal-symbolic",
     &AppLocalizations::mediaFlipHorizontalAction},
    {MediaTransform::flipVertical, "flipVertical", "object-flip-vertical-symbolic",
     &AppLocalizations::mediaFlipVerticalAction},
};

class RotateFlipContent : public Gtk::Box {
 public:
  RotateFlipContent(LocaleScope& scope, std::optional<std::string> mustCopyFormat,
                    std::function<void(RouteResult)> close)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
        scope_(scope),
        mustCopyFormat_(std::move(mustCopyFormat)),
        into_(
            scope, [&scope] { return catalogueOf(scope).mediaTransformIntoNewImageLabel(); },
            mustCopyFormat_.has_value(), false) {
    set_name("rotate-flip-content");
    into_.box().set_name("rotate-flip-into-new");
    // Only a toggle by the user gets here: the box took its starting state in its constructor,
    // before this connection.
    into_.box().signal_toggled().connect([this] { refresh(); });
    pack_start(into_, false, false);
    hint_ = makeHintLabel("rotate-flip-hint");
    pack_start(*hint_, false, false);
    pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    for (const RowLook& look : kRows) {
      auto* row = Gtk::manage(new Gtk::Button());
      row->set_name(std::string("rotate-flip ") + look.id);
      row->set_relief(Gtk::RELIEF_NONE);
      row->get_style_context()->add_class("rotate-flip-row");
      auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
      auto* icon = Gtk::manage(new Gtk::Image());
      icon->set_from_icon_name(look.icon, Gtk::ICON_SIZE_MENU);
      icon->set_pixel_size(18);
      auto* label = Gtk::manage(new Gtk::Label());
      label->set_xalign(0);
      // The method pointer is copied into the binding and the catalogue is looked up at each call,
      // so the label can follow the language.
      bindLabel(scope, *label, [&scope, member = look.label] { return (catalogueOf(scope).*member)(); });
      inner->pack_start(*icon, false, false);
      inner->pack_start(*label, true, true);
      row->add(*inner);
      // The transform is captured by value for this row, while the checkbox is read at the click,
      // so its latest state counts.
      row->signal_clicked().connect([this, close, transform = look.transform] {
        close(RouteResult(RotateFlipChoice{transform, into_.value()}));
      });
      pack_start(*row, false, false);
    }
    // A mem_fun connection ends with this widget, so a later language change does not call into a
    // destroyed one.
    scope.signal_changed().connect(sigc::mem_fun(*this, &RotateFlipContent::refresh));
    refresh();
    show_all();
  }

 private:
  void refresh() {
    const auto& texts = catalogueOf(scope_);
    // A format that must be copied comes before the checkbox, which is ticked and locked in that
    // case, so the hint names the reason instead of the option.
    if (mustCopyFormat_) {
      hint_->set_text(texts.mediaTransformMustCopyHint(*mustCopyFormat_));
    } else {
      hint_->set_text(into_.value() ? texts.mediaTransformIntoNewImageHint() : texts.mediaTransformInPlaceHint());
    }
  }

  LocaleScope& scope_;
  // Has to stay declared before into_: members are initialised in declaration order, and into_
  // reads this one because the constructor's parameter has been moved from by then.
  std::optional<std::string> mustCopyFormat_;
  IntoNewImageRow into_;
  Gtk::Label* hint_ = nullptr;
};

}  // namespace

Task<std::optional<RotateFlipChoice>> RotateFlipDialog::show(NavigatorKey key,
                                                             std::optional<std::string> mustCopyFormat) {
  Navigator* navigator = key.navigator();
  // No navigator gives the same empty answer as Cancel.
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureEditDialogStyles();
    LocaleScope& scope = navigator->root().localeScope();
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
    Route* self = &route;
    // Shared by the rows and Cancel. The check makes a second call harmless once the route has
    // been removed, since removeRoute needs a route that still exists.
    auto close = [navigator, self](RouteResult value) {
      if (navigator->contains(self)) navigator->removeRoute(*self, std::move(value));
    };
    // The content gets `close` itself because its rows finish the dialog; only Cancel is handed to
    // the dialog as a button.
    auto* content = Gtk::manage(new RotateFlipContent(scope, mustCopyFormat, close));
    auto* cancel = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary, [close] { close({}); }));
    cancel->set_name("rotate-flip-cancel");
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [texts] { return texts().mediaRotateFlipTitle(); }, *content, std::vector<Gtk::Widget*>{cancel});
    dialog->set_name("rotate-flip-dialog");
    return dialog;
  });
  // Has to name the type the rows put into their RouteResult.
  co_return resultAs<RotateFlipChoice>(result);
}

}  // namespace lumarex::ui
