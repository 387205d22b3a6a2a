/*
 * Lists the limitations of a storage kind in a scrolling body and turns the user's choice into an
 * awaited bool. confirm settles s3 and a missing navigator without a dialog; otherwise it reads
 * the window height, builds the content inside the route and waits. The content makes both buttons
 * and hands them over through actions(). Each calls the same close closure, which removes the
 * route with true or false as its result.
 */
#include "ui/features/storage/storage_limitations_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

constexpr int kGlyphSize = 18;
constexpr int kIntroChars = 43;
// Narrower by the icon and its gap.
constexpr int kRowChars = 39;
// The body never takes more than this share of the window's height; the
// rest scrolls.
constexpr double kMaxHeightShare = 0.72;

// The body measures itself before it knows its width, so each label's
// widest line is kept to about the width it gets in the dialog.
Gtk::Label* wrappingLabel(const std::string& name, int maxWidthChars) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_width_chars(30);
  label->set_max_width_chars(maxWidthChars);
  return label;
}

class LimitationsContent : public Gtk::ScrolledWindow {
 public:
  LimitationsContent(LocaleScope& scope, StorageKind kind, int windowHeight, std::function<void(bool)> close)
      : scope_(scope), kind_(kind) {
    set_name("storage-limitations-body");
    // With horizontal scrolling off, the labels have to wrap to the width they get; the vertical
    // bar appears only when the rows do not fit.
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    set_propagate_natural_height(true);
    // The body grows with its rows up to this cap. A window height of 800 gives 576, while 150
    // would give 108 and is raised to 120, so that a small window still leaves a usable list.
    set_max_content_height(std::max(120, static_cast<int>(std::lround(windowHeight * kMaxHeightShare))));
    auto* intro = wrappingLabel("storage-limitations-intro", kIntroChars);
    bindLabel(scope_, *intro, [this] { return texts().ownStorageLimitationsIntro(label()); });
    column_.pack_start(*intro, false, false);
    // Only the number of rows is fixed here. Each row's binding fetches the list again and picks
    // its entry by index, so the text follows the catalogue in use.
    const std::size_t count = storageKindLimitations(texts(), kind_).size();
    for (std::size_t i = 0; i < count; ++i) {
      auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
      row->set_name("storage-limitation-row");
      auto* glyph = Gtk::manage(new StorageGlyph(StorageGlyph::Shape::minusInCircle, "lumarex_error", kGlyphSize));
      glyph->set_name("storage-limitation-icon");
      // Widget names count from 1, while the index into the list counts from 0.
      auto* text = wrappingLabel("storage-limitation-text-" + std::to_string(i + 1), kRowChars);
      bindLabel(scope_, *text, [this, i] {
        const auto all = storageKindLimitations(texts(), kind_);
        // The index comes from the count taken at construction, so a list that turned out shorter
        // gives an empty text instead of a read past its end.
        return i < all.size() ? all[i] : std::string();
      });
      row->pack_start(*glyph, false, false);
      row->pack_start(*text, true, true);
      column_.pack_start(*row, false, false);
    }
    add(column_);
    // Both buttons stay out of the column, so they are not part of the scrolled list; actions()
    // passes them on to the dialog.
    keep_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().ownStorageLimitationsKeepS3Action(); }, BaseButtonTone::secondary,
        [close] { close(false); }));
    keep_->set_name("storage-limitations-keep-s3");
    accept_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().ownStorageLimitationsAcceptAction(label()); }, BaseButtonTone::primary,
        [close] { close(true); }));
    accept_->set_name("storage-limitations-accept");
    show_all();
  }

  // In this order: "Stay on S3-compatible" first, the acceptance last.
  std::vector<Gtk::Widget*> actions() { return {keep_, accept_}; }

 private:
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  std::string label() const { return storageKindLabel(texts(), kind_); }

  LocaleScope& scope_;
  StorageKind kind_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  BaseButton* keep_ = nullptr;
  BaseButton* accept_ = nullptr;
};

}  // namespace

Task<bool> StorageLimitationsDialog::confirm(NavigatorKey key, StorageKind kind) {
  // This kind has an empty limitation list, so a dialog would have no rows to accept.
  if (kind == StorageKind::s3) co_return true;
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return false;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    Gtk::Widget& root = navigator->root();
    int windowHeight = root.get_allocated_height();
    // get_toplevel() returns the topmost ancestor even when that is not a window, hence the cast;
    // the root's own height serves as the fallback. The height is read once, so resizing the
    // window later does not move the cap.
    if (auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel())) windowHeight = window->get_height();
    auto close = [navigator, routePtr = &route](bool accepted) {
      // Acts only while the route is still present, so a second click cannot remove it twice or
      // replace the first answer.
      if (navigator->contains(routePtr)) navigator->removeRoute(*routePtr, RouteResult(accepted));
    };
    // Built before the dialog, whose constructor takes both this widget and the buttons it
    // created. The height cap is already applied by then.
    auto* content = Gtk::manage(new LimitationsContent(scope, kind, windowHeight, close));
    auto dialog = std::make_unique<BaseDialog>(
        key, scope,
        [&scope, kind] {
          return catalogueOf(scope).ownStorageLimitationsTitle(storageKindLabel(catalogueOf(scope), kind));
        },
        *content, content->actions());
    dialog->set_name("storage-limitations-dialog");
    return dialog;
  });
  // Leaving the dialog without pressing a button yields no bool and counts as not accepted.
  co_return resultAs<bool>(result).value_or(false);
}

}  // namespace lumarex::ui
