/*
 * Lays out a back button, two stacked labels and a host widget in one row, over a dark band that
 * fades downwards. The constructor builds the fixed widgets and then calls update(), which takes
 * in content from then on: it replaces props_ as a whole, swaps the host widget if the pointer
 * differs and recomputes the margins. applyInsets() also runs when the frame watcher reports a
 * change, and joins its data with the insets and padding kept in props_.
 */
#include "ui/features/media_overlay/media_overlay_top_bar.hpp"

#include <algorithm>

#include "ui/features/media_overlay/media_overlay_style.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

MediaOverlayTopBar::MediaOverlayTopBar(LocaleScope& scope, MediaOverlayTopBarProps props)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scope_(scope),
      row_(Gtk::ORIENTATION_HORIZONTAL, 8),
      titles_(Gtk::ORIENTATION_VERTICAL) {
  ensureMediaOverlayStyles();
  set_name("media-overlay-top-bar");
  get_style_context()->add_class("media-overlay");
  set_app_paintable(true);
  set_valign(Gtk::ALIGN_START);
  set_hexpand(true);

  back_.set_name("media-overlay-back");
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_focus_on_click(false);
  back_.set_valign(Gtk::ALIGN_CENTER);
  auto icon = makeOverlayIcon("go-previous-symbolic", 24);
  back_.add(*Gtk::manage(icon.release()));
  // Reads props_.onBack at click time, so update() can replace the callback without a new
  // connection.
  back_.signal_clicked().connect([this] {
    if (props_.onBack) props_.onBack();
  });
  bindTooltip(scope_, back_, [this] { return catalogueOf(scope_).backButtonLabel(); });
  bindAccessibleName(scope_, back_, [this] { return catalogueOf(scope_).backButtonLabel(); });

  for (Gtk::Label* label : {&title_, &subtitle_}) {
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_single_line_mode(true);
    label->set_xalign(0.0f);
    // Keeps the natural width tiny, so a long title cannot widen the bar; the expand flag then
    // gives the label the room that is left.
    label->set_max_width_chars(1);
    label->set_hexpand(true);
  }
  title_.set_name("media-overlay-title");
  title_.get_style_context()->add_class("media-overlay-title");
  subtitle_.set_name("media-overlay-subtitle");
  subtitle_.get_style_context()->add_class("media-overlay-subtitle");
  titles_.set_hexpand(true);
  titles_.set_valign(Gtk::ALIGN_CENTER);
  titles_.pack_start(title_, false, false);
  titles_.pack_start(subtitle_, false, false);

  row_.pack_start(back_, false, false);
  row_.pack_start(titles_, true, true);
  drag_.add(row_);
  pack_start(drag_, true, true);

  frame_ = std::make_unique<InsetsWatcher>(*this, [this](const WindowChromeInsetData&) { applyInsets(); });
  // Must come before update(): show_all() afterwards would show an empty subtitle again.
  show_all();
  update(std::move(props));
}

MediaOverlayTopBar::~MediaOverlayTopBar() {
  // The host owns the menu and may have moved it to another parent, so it is detached only if it
  // still sits in this row. It must still be alive here.
  if (menu_ != nullptr && menu_->get_parent() == &row_) row_.remove(*menu_);
}

void MediaOverlayTopBar::update(MediaOverlayTopBarProps props) {
  props_ = std::move(props);
  title_.set_text(props_.title);
  subtitle_.set_text(props_.subtitle);
  subtitle_.set_visible(!props_.subtitle.empty());
  // The same pointer stays packed as it is. A replaced menu is still read here, so the host may
  // destroy it only after this call.
  if (menu_ != props_.menu) {
    if (menu_ != nullptr && menu_->get_parent() == &row_) row_.remove(*menu_);
    menu_ = props_.menu;
    if (menu_ != nullptr) {
      menu_->set_valign(Gtk::ALIGN_CENTER);
      row_.pack_end(*menu_, false, false);
      menu_->show();
    }
  }
  applyInsets();
}

void MediaOverlayTopBar::applyInsets() {
  // frame_ is null until the constructor has assigned it; a call before that works with default
  // data.
  const WindowChromeInsetData frame = frame_ ? frame_->data() : WindowChromeInsetData{};
  const double frameLeft = frame.enabled ? frame.left : 0;
  const double frameRight = frame.enabled ? frame.right : 0;
  const auto& safe = props_.safeInsets;
  // Rounds the finished sum, not its parts, and stops at zero: 10.4 + 8.4 gives 19, and -4 gives
  // 0.
  auto px = [](double v) { return static_cast<int>(std::max(0.0, v) + 0.5); };
  row_.set_margin_start(px(safe.left + props_.horizontalPadding + frameLeft));
  row_.set_margin_end(px(props_.horizontalPadding + safe.right + frameRight));
  row_.set_margin_top(px(safe.top + 8));
  row_.set_margin_bottom(16);
}

bool MediaOverlayTopBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The picture behind darkens towards the top edge (the toolkit cannot blur
  // what lies behind a widget).
  const double height = get_allocated_height();
  // In a bar 100 high the black has alpha 0.56 at the top, 0.40 at 30, 0.24 at 60 and none at the
  // bottom. It is painted first so that the children are drawn over it.
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, height);
  gradient->add_color_stop_rgba(0, 0, 0, 0, 0.56);
  gradient->add_color_stop_rgba(0.6, 0, 0, 0, 0.24);
  gradient->add_color_stop_rgba(1, 0, 0, 0, 0);
  cr->set_source(gradient);
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
