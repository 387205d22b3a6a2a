/*
 * Builds the export dialog's widgets once and from then on only shows, hides and refills them from
 * ExportLibraryDialogState. Button clicks go into the state: startRun() spawns its start() and
 * Cancel calls its cancel(). The state's change signal comes back to refresh(), which sets
 * visibility, progress and message anew, and a language switch takes the same path. Closing goes
 * through the navigator, and the route asks allowClose() first. Outside callers enter through
 * show().
 */
#include "ui/features/export_library/export_library_dialog.hpp"

#include <glibmm/main.h>
#include <pangomm/attrlist.h>

#include "core/async.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/media_actions/media_action_styles.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

constexpr int kBarGap = 20;
constexpr int kMessageGap = 16;
constexpr int kPulseMs = 120;

// Dereferences the navigator without a check, so the dialog may only be constructed while the key
// has one mounted. show() returns early when it has none.
LocaleScope& scopeOf(const NavigatorKey& key) {
  return key.navigator()->root().localeScope();
}

}  // namespace

// scope_ is read from the member key_, not from the moved-from parameter, and the buttons'
// callbacks use scope_ and state_. This relies on the header declaring key_, scope_ and state_ in
// that order, ahead of the buttons.
ExportLibraryDialog::ExportLibraryDialog(Route& route, NavigatorKey key, ExportLibraryServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      key_(std::move(key)),
      scope_(scopeOf(key_)),
      state_(std::move(services)),
      cancel_(
          scope_, [this] { return catalogueOf(scope_).cancelButton(); }, BaseButtonTone::secondary,
          [this] { state_.cancel(); }),
      close_(
          scope_, [this] { return catalogueOf(scope_).closeAction(); }, BaseButtonTone::secondary,
          [this] {
            if (Navigator* navigator = key_.navigator()) navigator->maybePop();
          }),
      chooseFolder_(
          scope_, [this] { return catalogueOf(scope_).exportLibraryChooseFolderAction(); }, BaseButtonTone::primary,
          [this] { startRun(); }) {
  ensureMediaActionStyles();
  set_name("exportLibraryDialog");
  explanation_.set_name("exportLibraryExplanation");
  explanation_.set_xalign(0);
  explanation_.set_line_wrap(true);
  explanation_.set_max_width_chars(52);
  bindLabel(scope_, explanation_, [this] { return catalogueOf(scope_).exportLibraryExplanation(); });
  content_.pack_start(explanation_, false, false);

  loadingBar_.set_name("exportLibraryLoading");
  loadingBar_.get_style_context()->add_class("export-progress");
  loadingBar_.set_margin_top(kBarGap);
  content_.pack_start(loadingBar_, false, false);

  progressBar_.set_name("exportLibraryProgress");
  progressBar_.get_style_context()->add_class("export-progress");
  progressText_.set_name("exportLibraryRunning");
  progressText_.set_xalign(0);
  progressText_.set_line_wrap(true);
  progressText_.get_style_context()->add_class(textRoleClass("bodySmall"));
  progressText_.get_style_context()->add_class(css_class::muted);
  progressBox_.set_margin_top(kBarGap);
  progressBox_.pack_start(progressBar_, false, false);
  progressBox_.pack_start(progressText_, false, false);
  content_.pack_start(progressBox_, false, false);

  message_.set_name("exportLibraryMessage");
  message_.set_xalign(0);
  message_.set_line_wrap(true);
  message_.set_max_width_chars(52);
  message_.set_margin_top(kMessageGap);
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
  attributes.insert(weight);
  message_.set_attributes(attributes);
  content_.pack_start(message_, false, false);
  // Has to come before the first refresh(): it makes all children visible, and refresh() then
  // hides those that do not apply.
  content_.show_all();

  cancel_.set_name("cancelButton");
  close_.set_name("closeAction");
  chooseFolder_.set_name("exportLibraryChooseFolderAction");
  // The frame refers to content_ and the three buttons, which this object owns. frame_ is declared
  // after them, so it is destroyed before them.
  frame_ = std::make_unique<BaseDialog>(
      key_, scope_, [this] { return catalogueOf(scope_).exportLibraryTitle(); }, content_,
      std::vector<Gtk::Widget*>{&cancel_, &close_, &chooseFolder_});
  pack_start(*frame_, true, true);
  frame_->show();

  // Escape reaches the dialog before the root, which leaves a dialog that
  // a click outside may not close alone.
  add_events(Gdk::KEY_PRESS_MASK);
  signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        if (Navigator* navigator = key_.navigator()) navigator->maybePop();
        return true;
      },
      false);
  route.setWillPop([this] { return allowClose(); });

  // Both signals need refresh(): the progress line and the message are set as finished strings
  // there, so after a language switch they have to be built again from the state.
  state_.signal_changed().connect(sigc::mem_fun(*this, &ExportLibraryDialog::refresh));
  scope_.signal_changed().connect(sigc::mem_fun(*this, &ExportLibraryDialog::refresh));
  // Sets the starting look: Close and the folder button show, while Cancel, both bars and the
  // message are hidden until the state has something for them.
  refresh();
}

ExportLibraryDialog::~ExportLibraryDialog() {
  life_.revoke();
  // The timeout's callback holds a bare this, and a sigc::connection does not disconnect by
  // itself, so without this line it could pulse a destroyed bar.
  pulse_.disconnect();
}

Task<void> ExportLibraryDialog::show(NavigatorKey key, ExportLibraryServices services) {
  if (key.navigator() == nullptr) co_return;
  auto shared = std::make_shared<ExportLibraryServices>(std::move(services));
  co_await showDialog(
      key,
      [key, shared](Route& route) -> std::unique_ptr<Gtk::Widget> {
        // Hands over a copy of the shared services, which leaves the builder's own set intact.
        return std::make_unique<ExportLibraryDialog>(route, key, *shared);
      },
      /*dismissible=*/false);
}

// While copying, a request sets the cancel flag and is refused. running() stays true until the
// copy has returned, so further requests are refused too, and a new one is needed once the summary
// shows. During collecting or the folder dialog, running() is still false and closing is allowed.
bool ExportLibraryDialog::allowClose() {
  if (!state_.running()) return true;
  state_.cancel();
  return false;
}

void ExportLibraryDialog::startRun() {
  // Runs to its end on its own: the export writes files and gives the
  // chosen folder up at its end, even when the dialog goes.
  spawn(state_.start(), "Library export failed");
}

void ExportLibraryDialog::refresh() {
  const AppLocalizations& texts = catalogueOf(scope_);
  const bool running = state_.running();
  cancel_.set_visible(running);
  close_.set_visible(!running);
  chooseFolder_.set_visible(!running);
  chooseFolder_.set_sensitive(!state_.loading());

  loadingBar_.set_visible(state_.loading());
  // refresh() can run several times during one loading phase, so the connected() test keeps it to
  // a single timer. The first pulse is given by hand, as the timer's own comes only after
  // kPulseMs.
  if (state_.loading() && !pulse_.connected()) {
    loadingBar_.pulse();
    pulse_ = Glib::signal_timeout().connect(
        [this] {
          loadingBar_.pulse();
          // True keeps the timeout repeating; it ends when refresh() or the destructor disconnects
          // it.
          return true;
        },
        kPulseMs);
  } else if (!state_.loading()) {
    pulse_.disconnect();
  }

  const auto& progress = state_.progress();
  progressBox_.set_visible(progress.has_value());
  if (progress) {
    // Without a positive total there is no fraction to show and a zero would be divided by, so the
    // bar only pulses. Otherwise 30 of 120 gives 0.25; the cast keeps the division from being done
    // in whole numbers.
    if (progress->total <= 0) {
      progressBar_.pulse();
    } else {
      progressBar_.set_fraction(static_cast<double>(progress->processed) / progress->total);
    }
    progressText_.set_text(texts.exportLibraryRunning(progress->processed, progress->total));
  }

  const auto& message = state_.message();
  message_.set_visible(message.has_value());
  if (message) message_.set_text(message->text(texts));
}

}  // namespace lumarex::ui
