/*
 * Builds a modal crop editor and hands its outcome back to a coroutine. The view keeps one crop
 * rectangle as its state: drags in the overlay, ratio chips and the reset button change it, and
 * the size line and chip highlight are redrawn from it. Apply converts that rectangle to pixels
 * and closes the route with them, while cancel closes it with an empty result. The awaiting
 * function then resumes and returns the choice as an optional.
 */
#include "ui/features/media_actions/crop/crop_media_dialog.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

#include "core/task_scope.hpp"
#include "screen_logic/crop/crop_geometry.hpp"
#include "screen_logic/format/aspect_ratio_format.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/media_actions/crop/crop_overlay.hpp"
#include "ui/features/media_actions/crop/edit_dialog_parts.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/dialog_action_row.hpp"

namespace lumarex::ui {
namespace {

class CropMediaView : public Gtk::Box {
 public:
  CropMediaView(LocaleScope& scope, CropBounds bounds, std::string bytes, std::optional<std::string> mustCopyFormat,
                std::function<void(RouteResult)> close)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
        scope_(scope),
        bounds_(bounds),
        rect_(CropRect::wholeOf(bounds)),
        overlay_(
            {}, bounds, rect_, [this](CropRect rect) { setRect(rect); }, std::nullopt),
        into_(
            scope, [&scope] { return catalogueOf(scope).mediaCropIntoNewFileLabel(); }, mustCopyFormat.has_value(),
            false) {
    set_name("crop-dialog");
    // Looks the catalogue up again on each call, so the bound texts below can follow a language
    // change. It holds `scope` by reference, so the scope must outlive this view.
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };

    auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* title = Gtk::manage(new Gtk::Label());
    title->set_xalign(0);
    title->get_style_context()->add_class(textRoleClass("titleLarge"));
    title->get_style_context()->add_class(css_class::dialogTitle);
    bindLabel(scope, *title, [texts] { return texts().mediaCropTitle(); });
    auto* resetButton = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().mediaCropResetAction(); }, BaseButtonTone::ghost, [this] { resetAll(); }));
    resetButton->set_name("crop-reset");
    header->pack_start(*title, true, true);
    header->pack_start(*resetButton, false, false);
    pack_start(*header, false, false);

    bindAccessibleName(scope, overlay_, [texts] { return texts().mediaCropTitle(); });
    pack_start(overlay_, true, true);

    result_.set_name("crop-result");
    result_.set_xalign(0);
    result_.get_style_context()->add_class("edit-result");
    pack_start(result_, false, false);

    // The cast keeps the division from truncating: 4000 by 3000 gives 1.333, not 1. A zero height
    // falls back to a square ratio instead of dividing by zero.
    const double own = bounds.height == 0 ? 1.0 : double(bounds.width) / bounds.height;
    // The chip loop and `resetAll` rely on the order here: index 0 is Free and index 1 is
    // Original.
    presets_ = commonCropPresets(texts().mediaCropFreeLabel(), texts().mediaCropOriginalLabel(), own);
    auto* chips = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    chips->set_valign(Gtk::ALIGN_CENTER);
    for (std::size_t i = 0; i < presets_.size(); ++i) {
      auto* chip = Gtk::manage(new Gtk::Button());
      chip->set_name("crop-preset-" + std::to_string(i));
      chip->get_style_context()->add_class("crop-chip");
      chip->set_relief(Gtk::RELIEF_NONE);
      chip->set_valign(Gtk::ALIGN_CENTER);
      // Free and Original follow the language; the ratios are the same in all.
      if (i < 2) {
        bindButtonLabel(scope, *chip, [texts, i] {
          return i == 0 ? texts().mediaCropFreeLabel() : texts().mediaCropOriginalLabel();
        });
      } else {
        chip->set_label(presets_[i].label);
      }
      chip->signal_clicked().connect([this, i] { choosePreset(i); });
      chips->pack_start(*chip, false, false);
      chips_.push_back(chip);
    }
    auto* chipRow = Gtk::manage(new Gtk::ScrolledWindow());
    chipRow->set_name("crop-presets");
    chipRow->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    chipRow->set_size_request(-1, 48);
    chipRow->add(*chips);
    pack_start(*chipRow, false, false);

    into_.set_name("crop-into-new-row");
    into_.box().set_name("crop-into-new");
    into_.box().signal_toggled().connect([this] { refresh(); });
    pack_start(into_, false, false);
    if (mustCopyFormat) {
      auto* hint = makeHintLabel("crop-must-copy-hint");
      // The format is copied into the lambda because `mustCopyFormat` is gone once the constructor
      // returns, while the label text can be asked for later.
      bindLabel(scope, *hint, [texts, format = *mustCopyFormat] { return texts().mediaTransformMustCopyHint(format); });
      hint->set_margin_start(24);
      pack_start(*hint, false, false);
    }

    auto* cancel = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary, [close] { close({}); }));
    cancel->set_name("crop-cancel");
    // `choice()` runs at the click, so it takes the rectangle and the checkbox as they stand then.
    auto* apply = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().mediaCropApplyAction(); }, BaseButtonTone::primary,
        [this, close] { close(RouteResult(choice())); }));
    apply->set_name("crop-apply");
    auto* actions = Gtk::manage(new DialogActionRow(12));
    actions->add(*cancel);
    actions->add(*apply);
    pack_start(*actions, false, false);

    // The result line is not bound to the scope like the other texts, so a language change has to
    // rebuild it here. Since the view is a sigc::trackable, `mem_fun` drops this connection when
    // the view is destroyed.
    scope.signal_changed().connect(sigc::mem_fun(*this, &CropMediaView::refresh));
    refresh();
    show_all();
    // The overlay starts with an empty picture and gets the decoded one when this task delivers
    // it. `bytes` is moved because nothing after this needs it.
    tasks_.start(loadEditPreview(std::move(bytes), [this](auto picture) { overlay_.setPicture(picture); }),
                 "Edit preview decode failed");
  }

  // Uses the same conversion as `refresh`, so the size returned is the size the label shows.
  CropMediaChoice choice() const {
    const CropPixels pixels = rect_.toPixels(bounds_);
    return {pixels.left, pixels.top, pixels.width, pixels.height, into_.value()};
  }

 private:
  // This is also the overlay's change callback, so a drag sends the overlay its own rectangle
  // back. `overlay_.setRect` must therefore not invoke that callback, or the two would recurse.
  void setRect(CropRect rect) {
    rect_ = rect;
    overlay_.setRect(rect);
    refresh();
  }

  void choosePreset(std::size_t index) {
    selected_ = index;
    overlay_.setLockedRatio(presets_[index].ratio);
    // A preset without a ratio leaves the current rectangle alone, so `setRect` is skipped and the
    // `refresh` below is what moves the highlight.
    if (presets_[index].ratio) setRect(CropRect::largestOf(bounds_, *presets_[index].ratio));
    refresh();
  }

  void resetAll() {
    // Set before `setRect`, whose `refresh` repaints the chips from it.
    selected_ = 0;
    overlay_.setLockedRatio(std::nullopt);
    setRect(CropRect::wholeOf(bounds_));
  }

  void refresh() {
    const CropPixels pixels = rect_.toPixels(bounds_);
    result_.set_text(catalogueOf(scope_).mediaCropResultLabel(pixels.width, pixels.height,
                                                              describeAspectRatio(pixels.width, pixels.height)));
    for (std::size_t i = 0; i < chips_.size(); ++i) {
      auto style = chips_[i]->get_style_context();
      if (i == selected_) {
        style->add_class("selected");
      } else {
        style->remove_class("selected");
      }
    }
  }

  LocaleScope& scope_;
  CropBounds bounds_;
  // Must stay declared after `bounds_` and before `overlay_`: members are initialised in
  // declaration order, and the overlay's constructor is passed this rectangle.
  CropRect rect_;
  CropOverlay overlay_;
  Gtk::Label result_;
  IntoNewImageRow into_;
  // Parallel to `chips_`: one index, also kept in `selected_`, names both a preset and its button.
  std::vector<CropPreset> presets_;
  std::vector<Gtk::Button*> chips_;
  std::size_t selected_ = 0;
  // Declared last, so it is destroyed first, while the `overlay_` its callback writes to still
  // exists.
  TaskScope tasks_;
};

}  // namespace

Task<std::optional<CropMediaChoice>> CropMediaDialog::show(NavigatorKey key, CropBounds bounds, std::string bytes,
                                                           std::optional<std::string> mustCopyFormat) {
  Navigator* navigator = key.navigator();
  // Without a navigator no dialog opens, and the caller gets the same empty optional type as for
  // no choice.
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    Route* self = &route;
    auto close = [navigator, self](RouteResult value) {
      // Once the route is gone, a further call does nothing; `self` is dereferenced only after the
      // navigator confirms it still holds that route.
      if (navigator->contains(self)) navigator->removeRoute(*self, std::move(value));
    };
    auto view = std::make_unique<CropMediaView>(navigator->root().localeScope(), bounds, bytes, mustCopyFormat, close);
    styleLargeEditDialog(*view, *navigator);
    return view;
  });
  co_return resultAs<CropMediaChoice>(result);
}

}  // namespace lumarex::ui
