/*
 * Asks for a new pixel size through two linked number fields and returns it with the copy option,
 * or nothing when cancelled. While the aspect is kept, an edit of one field writes the other from
 * the picture's original size. Every edit or toggle of that option then ends in refresh, which
 * brings the hints and the Apply button in line with the fields. The dialog is a route, and the
 * buttons finish it by removing that route with a result.
 */
#include "ui/features/media_actions/crop/resize_media_dialog.hpp"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>

#include "screen_logic/crop/picture_edit_rules.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/media_actions/crop/edit_dialog_parts.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// One size field: digits only, at most seven, with "px" after it.
class SizeField : public Gtk::Box {
 public:
  SizeField(LocaleScope& scope, TextSource label, const std::string& name, std::int64_t value)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
    label_.set_xalign(0);
    label_.get_style_context()->add_class(textRoleClass("labelMedium"));
    // The label source is copied here and moved into the accessible name below, so this use has to
    // come first.
    bindLabel(scope, label_, label);
    entry_.set_name(name);
    entry_.set_max_length(resize_fields::kMaxDigits);
    entry_.set_width_chars(8);
    entry_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    entry_.set_text(std::to_string(value));
    bindAccessibleName(scope, entry_, std::move(label));
    // Connected with `false` to run before the entry's own handler, which does the inserting;
    // stopping the emission here keeps refused text out. The starting value was set before this
    // connection and does not pass the check.
    entry_.signal_insert_text().connect(
        [this](const Glib::ustring& text, int*) {
          if (!resize_fields::acceptsInsert(entry_.get_text().raw(), text.raw()))
            entry_.signal_insert_text().emission_stop();
        },
        false);
    suffix_.set_text("px");
    suffix_.get_style_context()->add_class("edit-hint");
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    line->pack_start(entry_, true, true);
    line->pack_start(suffix_, false, false);
    pack_start(label_, false, false);
    pack_start(*line, false, false);
  }

  Gtk::Entry& entry() { return entry_; }
  std::string text() const { return entry_.get_text().raw(); }

 private:
  Gtk::Label label_;
  Gtk::Entry entry_;
  Gtk::Label suffix_;
};

// size_ stays the original size for the life of the dialog. Both directions of the aspect link
// compute from it and not from the current fields, so rounding does not add up over many edits.
class ResizeContent : public Gtk::Box {
 public:
  ResizeContent(LocaleScope& scope, std::optional<std::string> mustCopyFormat, MediaPixelSize size)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        scope_(scope),
        size_(size),
        width_(
            scope, [&scope] { return catalogueOf(scope).mediaResizeWidthLabel(); }, "resize-width", size.width),
        height_(
            scope, [&scope] { return catalogueOf(scope).mediaResizeHeightLabel(); }, "resize-height", size.height),
        into_(
            scope, [&scope] { return catalogueOf(scope).mediaResizeIntoNewFileLabel(); }, mustCopyFormat.has_value(),
            false) {
    set_name("resize-content");
    // Looks the catalogue up at each call, so a bound text that is evaluated again gets the
    // language of that moment.
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
    auto* current = makeHintLabel("resize-current");
    bindLabel(scope, *current, [texts, size] { return texts().mediaResizeCurrentSizeLabel(size.width, size.height); });
    pack_start(*current, false, false);

    auto* fields = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    fields->set_homogeneous(true);
    fields->pack_start(width_, true, true);
    fields->pack_start(height_, true, true);
    pack_start(*fields, false, false);

    keep_.set_name("resize-keep-aspect");
    keepLabel_.set_xalign(0);
    keepLabel_.set_margin_start(6);
    bindLabel(scope, keepLabel_, [texts] { return texts().mediaResizeKeepAspectLabel(); });
    keep_.add(keepLabel_);
    // Ticked before the handler below is connected, so this does not start a recalculation.
    keep_.set_active(true);
    pack_start(keep_, false, false);
    into_.box().set_name("resize-into-new");
    pack_start(into_, false, false);

    aspectHint_ = makeHintLabel("resize-aspect-hint");
    pack_start(*aspectHint_, false, false);
    if (mustCopyFormat) {
      auto* hint = makeHintLabel("resize-must-copy-hint");
      bindLabel(scope, *hint, [texts, format = *mustCopyFormat] { return texts().mediaTransformMustCopyHint(format); });
      pack_start(*hint, false, false);
    }
    enlarging_ = makeHintLabel("resize-enlarging-hint");
    enlarging_->get_style_context()->remove_class("edit-hint");
    enlarging_->get_style_context()->add_class("edit-warning");
    // Keeps the show_all below from revealing the warning; refresh alone decides whether it is
    // seen.
    enlarging_->set_no_show_all(true);
    pack_start(*enlarging_, false, false);

    width_.entry().signal_changed().connect([this] {
      // adjusting_ is set while the other handler writes this field. Without the test, a rounded
      // partner value would be calculated back and could replace what the user is typing. For a
      // 300 x 200 original, a width of 150 belongs to a height of 100.
      if (keep_.get_active() && !adjusting_) followWidth();
      refresh();
    });
    height_.entry().signal_changed().connect([this] {
      if (keep_.get_active() && !adjusting_) {
        // An empty or zero height leaves the width as it is, so the field can be cleared and typed
        // anew.
        if (auto height = resize_fields::entered(height_.text()); height && *height > 0)
          writeQuietly(width_.entry(), widthForHeight(size_, *height));
      }
      refresh();
    });
    keep_.signal_toggled().connect([this] {
      // Turning the option on takes the width as the leading value and overwrites the height;
      // turning it off leaves both fields alone.
      if (keep_.get_active()) followWidth();
      refresh();
    });
    // Connected through mem_fun because sigc then drops the connection when this widget is
    // destroyed, though the scope's signal may live on.
    scope.signal_changed().connect(sigc::mem_fun(*this, &ResizeContent::refresh));
    show_all();
    refresh();
  }

  // Apply arrives after construction because its click handler needs this content to exist first.
  // The pointer is not owned, and the refresh gives the button its right state at once.
  void setApply(Gtk::Widget* apply) {
    apply_ = apply;
    refresh();
  }

  // Gives a value only when both fields hold a number above zero. The digit limit of the fields
  // keeps it within int: seven digits reach 9999999 at most.
  std::optional<ResizeMediaChoice> choice() const {
    auto width = resize_fields::entered(width_.text());
    auto height = resize_fields::entered(height_.text());
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    return ResizeMediaChoice{int(*width), int(*height), into_.value()};
  }

 private:
  void followWidth() {
    if (auto width = resize_fields::entered(width_.text()); width && *width > 0)
      writeQuietly(height_.entry(), heightForWidth(size_, *width));
  }

  void writeQuietly(Gtk::Entry& field, std::int64_t value) {
    const std::string text = std::to_string(value);
    // Equal text is left alone, so the cursor does not jump and no change signal goes out.
    if (field.get_text().raw() == text) return;
    // set_text emits the change signal before it returns, so the flag covers the handler's whole
    // run. That handler still calls refresh, but does not write back.
    adjusting_ = true;
    field.set_text(text);
    field.set_position(-1);
    adjusting_ = false;
  }

  void refresh() {
    const auto& texts = catalogueOf(scope_);
    aspectHint_->set_text(keep_.get_active() ? texts.mediaResizeKeepAspectHint() : texts.mediaResizeFreeHint());
    enlarging_->set_text(texts.mediaResizeEnlargingHint());
    // Judged from the raw texts, so this and the Apply state also have to cope with empty fields.
    enlarging_->set_visible(resize_fields::isEnlarging(size_, width_.text(), height_.text()));
    if (apply_ != nullptr) apply_->set_sensitive(resize_fields::isValid(width_.text(), height_.text()));
  }

  LocaleScope& scope_;
  MediaPixelSize size_;
  SizeField width_;
  SizeField height_;
  Gtk::CheckButton keep_;
  Gtk::Label keepLabel_;
  IntoNewImageRow into_;
  Gtk::Label* aspectHint_ = nullptr;
  Gtk::Label* enlarging_ = nullptr;
  Gtk::Widget* apply_ = nullptr;
  bool adjusting_ = false;
};

}  // namespace

Task<std::optional<ResizeMediaChoice>> ResizeMediaDialog::show(NavigatorKey key,
                                                               std::optional<std::string> mustCopyFormat,
                                                               MediaPixelSize size) {
  Navigator* navigator = key.navigator();
  // Without a navigator there is nowhere to show the dialog, and the caller gets the same empty
  // answer as after a cancel.
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureEditDialogStyles();
    LocaleScope& scope = navigator->root().localeScope();
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
    Route* self = &route;
    auto close = [navigator, self](RouteResult value) {
      // The route may already be gone, for instance after a second click, and removeRoute takes a
      // reference to it. contains only gets the pointer, so it is asked first.
      if (navigator->contains(self)) navigator->removeRoute(*self, std::move(value));
    };
    auto* content = Gtk::manage(new ResizeContent(scope, mustCopyFormat, size));
    auto* cancel = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary, [close] { close({}); }));
    cancel->set_name("resize-cancel");
    auto* apply = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().mediaResizeApplyAction(); }, BaseButtonTone::primary,
        [close, content] {
          // The fields are read and checked again at the click; without a valid size the dialog
          // stays open.
          if (auto choice = content->choice()) close(RouteResult(*choice));
        }));
    apply->set_name("resize-apply");
    content->setApply(apply);
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [texts] { return texts().mediaResizeTitle(); }, *content, std::vector<Gtk::Widget*>{cancel, apply});
    dialog->set_name("resize-dialog");
    return dialog;
  });
  // The type named here has to match the one Apply wraps in its RouteResult.
  co_return resultAs<ResizeMediaChoice>(result);
}

}  // namespace lumarex::ui
