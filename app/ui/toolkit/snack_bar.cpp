#include "ui/toolkit/snack_bar.hpp"

#include "defines/themes/theme_css.hpp"

namespace lumarex::ui {

SnackBarHost::SnackBarHost(Timers& timers) : timers_(timers) {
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
  text_.set_max_width_chars(60);
  text_.set_xalign(0.0f);
  action_.set_name("snack-bar-action");
  action_.get_style_context()->add_class(css_class::snackBarAction);
  action_.set_relief(Gtk::RELIEF_NONE);
  action_.signal_clicked().connect([this] {
    if (!current_) return;
    auto onAction = current_->onAction;
    hideCurrent();
    if (onAction) onAction();
  });
  box_.pack_start(text_, true, true);
  box_.pack_end(action_, false, false);
  add(box_);
  box_.show();
  text_.show();
  set_no_show_all(true);
}

SnackBarHost::~SnackBarHost() = default;

void SnackBarHost::show(SnackBar message) {
  queue_.push_back(std::move(message));
  if (!current_) showNext();
}

void SnackBarHost::showInstead(SnackBar message) {
  queue_.push_front(std::move(message));
  hideCurrent();
}

void SnackBarHost::hideCurrent() {
  timer_.cancel();
  current_.reset();
  hide();
  showNext();
}

void SnackBarHost::clear() {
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
  Gtk::EventBox::show();
  timer_ = timers_.once(current_->duration, [this] { hideCurrent(); });
}

}  // namespace lumarex::ui
