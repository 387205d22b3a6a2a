/*
 * Shows queued messages one at a time in an event box at the bottom of its parent. New messages
 * enter queue_; showNext moves the front one into current_, fills the widgets and starts the timer
 * unless the message is persistent. The timeout, the action button and the dismiss button all end
 * in hideCurrent, which moves on to the next message.
 */
#include "ui/toolkit/snack_bar.hpp"

#include "l10n/app_localizations.hpp"
#include "themes/theme_css.hpp"

namespace lumarex::ui {
namespace {

// Falls back to English when there is no scope, its code is empty or the language is not
// supported.
std::string dismissText(const LocaleScope* scope) {
  const bool known = scope != nullptr && !scope->locale().empty() && isSupportedLocale(scope->locale());
  return (known ? lookupAppLocalizations(scope->locale()) : lookupAppLocalizations(Language::en)).closeAction();
}

}  // namespace

SnackBarHost::SnackBarHost(Timers& timers, LocaleScope* scope) : timers_(timers) {
  set_name("snack-bar");
  get_style_context()->add_class(css_class::snackBar);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_END);
  set_margin_bottom(SnackBar::kDefaultMargin);
  set_margin_start(SnackBar::kDefaultMargin);
  set_margin_end(SnackBar::kDefaultMargin);
  text_.set_name("snack-bar-text");
  text_.set_use_markup(false);
  text_.set_line_wrap(true);
  // A word longer than the bar (a path, a text of the service) breaks
  // between characters rather than widening the bar past the window.
  text_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text_.set_max_width_chars(60);
  text_.set_xalign(0.0f);
  action_.set_name("snack-bar-action");
  action_.get_style_context()->add_class(css_class::snackBarAction);
  action_.set_relief(Gtk::RELIEF_NONE);
  action_.signal_clicked().connect([this] {
    if (!current_) return;
    // Copied first, because hideCurrent resets current_ and the callback with it. Running it last
    // lets a message it passes to showInstead replace whatever came up next.
    auto onAction = current_->onAction;
    hideCurrent();
    if (onAction) onAction();
  });
  dismiss_.set_name("snack-bar-dismiss");
  dismiss_.get_style_context()->add_class(css_class::snackBarAction);
  dismiss_.set_relief(Gtk::RELIEF_NONE);
  dismiss_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  dismiss_.get_image()->show();
  if (scope != nullptr) {
    bindAccessibleName(*scope, dismiss_, [scope] { return dismissText(scope); });
    bindTooltip(*scope, dismiss_, [scope] { return dismissText(scope); });
  } else {
    dismiss_.get_accessible()->set_name(dismissText(nullptr));
    dismiss_.set_tooltip_text(dismissText(nullptr));
  }
  dismiss_.signal_clicked().connect([this] { hideCurrent(); });
  // An event box draws its style's background but leaves its padding out:
  // the message keeps its own distance from the rounded edge.
  box_.set_margin_start(12);
  box_.set_margin_end(4);
  box_.pack_start(text_, true, true);
  box_.pack_end(dismiss_, false, false);
  box_.pack_end(action_, false, false);
  add(box_);
  box_.show();
  text_.show();
  // A show_all on the parent would otherwise reveal an empty bar; showNext shows the host itself.
  set_no_show_all(true);
}

SnackBarHost::~SnackBarHost() = default;

void SnackBarHost::show(SnackBar message) {
  queue_.push_back(std::move(message));
  if (!current_) showNext();
}

// With A on screen and B waiting, C goes to the front: A is dropped for good, C appears and B
// follows it. With nothing on screen, hideCurrent still brings C up.
void SnackBarHost::showInstead(SnackBar message) {
  queue_.push_front(std::move(message));
  hideCurrent();
}

void SnackBarHost::hideCurrent() {
  // The old message's timer must not live on, or it would cut the next message short.
  timer_.cancel();
  current_.reset();
  hide();
  showNext();
}

void SnackBarHost::clear() {
  // Emptied without a call to showNext, so nothing follows the hidden message.
  queue_.clear();
  timer_.cancel();
  current_.reset();
  hide();
}

void SnackBarHost::showNext() {
  if (queue_.empty()) return;
  current_ = std::move(queue_.front());
  queue_.pop_front();
  text_.set_text(current_->text);
  set_margin_bottom(current_->bottomMargin);
  if (current_->actionLabel) {
    action_.set_label(*current_->actionLabel);
    action_.show();
  } else {
    action_.hide();
  }
  dismiss_.set_visible(current_->persistent);
  // Qualified because show(SnackBar) hides the inherited show() in this class.
  Gtk::EventBox::show();
  if (!current_->persistent) timer_ = timers_.once(current_->duration, [this] { hideCurrent(); });
}

}  // namespace lumarex::ui
