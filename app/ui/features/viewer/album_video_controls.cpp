/*
 * Builds a strip of playback controls over a video: a play button, a seek slider, a time label and
 * a mute button on a darkening gradient. State comes in through setState and refresh writes it to
 * the widgets, while clicks and seeks go out through the callbacks, which may be empty. During a
 * drag the widget keeps its own seek preview, so incoming states don't pull the slider away from
 * the pointer. Depending on its width, the strip lays itself out in one row or two.
 */
#include "ui/features/viewer/album_video_controls.hpp"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

#include <algorithm>

#include "services/media_player/playback_time.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

constexpr char kStyle[] = R"(
.album-video-controls button, .album-video-controls label, .album-video-controls image {
  color: #ffffff;
}
.album-video-controls button { padding: 4px; min-width: 34px; min-height: 34px; }
.album-video-controls scale trough { min-height: 3px; }
.album-video-controls scale slider { min-width: 12px; min-height: 12px; }
)";

// A provider added to a style context styles that widget alone and isn't inherited by its
// children, so the constructor calls this for each widget the rules touch.
void styleWith(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& style) {
  widget.get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// The slider holds a fraction of the duration, from 0 to 1, in steps of 0.01 and pages of 0.05.
// Its page size is 0 so that the value can reach 1.
AlbumVideoControls::AlbumVideoControls(LocaleScope& scope, AlbumVideoControlsCallbacks callbacks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scope_(scope),
      callbacks_(std::move(callbacks)),
      style_(Gtk::CssProvider::create()),
      slider_(Gtk::Adjustment::create(0, 0, 1, 0.01, 0.05, 0), Gtk::ORIENTATION_HORIZONTAL) {
  set_name("album-video-controls");
  style_->load_from_data(kStyle);
  get_style_context()->add_class("album-video-controls");
  set_app_paintable(true);
  set_valign(Gtk::ALIGN_END);
  set_hexpand(true);

  grid_.set_column_spacing(8);
  grid_.set_row_spacing(2);
  grid_.set_margin_start(12);
  grid_.set_margin_end(12);
  grid_.set_margin_top(28);
  grid_.set_margin_bottom(8);
  pack_start(grid_, true, true);

  for (Gtk::Widget* widget :
       std::initializer_list<Gtk::Widget*>{this, &playPause_, &playPauseIcon_, &slider_, &time_, &mute_, &muteIcon_}) {
    styleWith(*widget, style_);
  }
  playPause_.set_name("album-video-play-pause");
  playPause_.set_relief(Gtk::RELIEF_NONE);
  playPause_.set_focus_on_click(false);
  playPauseIcon_.set_pixel_size(34);
  playPause_.add(playPauseIcon_);
  playPause_.signal_clicked().connect([this] {
    if (callbacks_.onPlayPause) callbacks_.onPlayPause();
  });

  mute_.set_name("album-video-mute");
  mute_.set_relief(Gtk::RELIEF_NONE);
  mute_.set_focus_on_click(false);
  muteIcon_.set_pixel_size(22);
  mute_.add(muteIcon_);
  mute_.signal_clicked().connect([this] {
    if (callbacks_.onMute) callbacks_.onMute();
  });

  slider_.set_name("album-video-seek");
  slider_.set_draw_value(false);
  slider_.set_hexpand(true);
  slider_.set_valign(Gtk::ALIGN_CENTER);
  slider_.set_focus_on_click(false);
  // A drag previews and seeks once, at its end; a key moves seek at once.
  slider_.signal_button_press_event().connect(
      [this](GdkEventButton*) {
        if (!slider_.get_sensitive()) return false;
        scrubbing_ = true;
        state_.seekPreview = sliderFraction();
        if (callbacks_.onScrubStart) callbacks_.onScrubStart(*state_.seekPreview);
        return false;
      },
      false);
  slider_.signal_button_release_event().connect(
      [this](GdkEventButton*) {
        if (!scrubbing_) return false;
        scrubbing_ = false;
        const double fraction = std::clamp(slider_.get_value(), 0.0, 1.0);
        // Dropped before the callback, so that the refresh below follows state_ again, including a
        // state set from inside onScrubEnd.
        state_.seekPreview.reset();
        if (callbacks_.onScrubEnd) callbacks_.onScrubEnd(fraction);
        refresh();
        return false;
      },
      false);
  slider_.signal_value_changed().connect([this] {
    // refresh moves the slider too; without this check each position update would be reported as a
    // seek by the user.
    if (settingSlider_) return;
    const double fraction = std::clamp(slider_.get_value(), 0.0, 1.0);
    if (scrubbing_) {
      state_.seekPreview = fraction;
      if (callbacks_.onScrubMove) callbacks_.onScrubMove(fraction);
      refresh();
    } else if (callbacks_.onScrubEnd) {
      callbacks_.onScrubEnd(fraction);
    }
  });

  time_.set_name("album-video-time");
  time_.set_ellipsize(Pango::ELLIPSIZE_END);
  time_.set_xalign(0.0f);
  time_.set_single_line_mode(true);

  // The text passed in is ignored, because refresh takes its wording from the catalogue itself.
  bindText(
      scope_, *this, [this](const std::string&) { refresh(); }, [] { return std::string(); });
  arrange(true);
  show_all();
}

double AlbumVideoControls::sliderFraction() const {
  return std::clamp(slider_.get_value(), 0.0, 1.0);
}

void AlbumVideoControls::setState(const AlbumVideoControlsState& state) {
  // The user's drag owns the preview.
  auto next = state;
  // Put in before the comparison, so a state that differs only in its preview causes no refresh
  // during a drag.
  if (scrubbing_) next.seekPreview = state_.seekPreview;
  if (next == state_ && arranged_) return;
  state_ = next;
  refresh();
}

// Insets add to the base margins and negative ones count as 0: a left inset of 20 gives a margin
// of 32, one of -5 leaves 12.
void AlbumVideoControls::setInsets(int left, int right, int bottom) {
  grid_.set_margin_start(12 + std::max(left, 0));
  grid_.set_margin_end(12 + std::max(right, 0));
  grid_.set_margin_bottom(8 + std::max(bottom, 0));
}

void AlbumVideoControls::refresh() {
  const auto& catalogue = catalogueOf(scope_);
  playPauseIcon_.set_from_icon_name(state_.playing     ? "media-playback-pause-symbolic"
                                    : state_.completed ? "media-playlist-repeat-symbolic"
                                                       : "media-playback-start-symbolic",
                                    Gtk::ICON_SIZE_BUTTON);
  const std::string playText = state_.playing ? catalogue.pauseMediaAction() : catalogue.playMediaAction();
  playPause_.set_tooltip_text(playText);
  if (auto accessible = playPause_.get_accessible()) accessible->set_name(playText);

  const bool silent = state_.volume <= 0;
  muteIcon_.set_from_icon_name(silent ? "audio-volume-muted-symbolic" : "audio-volume-high-symbolic",
                               Gtk::ICON_SIZE_BUTTON);
  const std::string muteText = silent ? catalogue.unmuteMediaAction() : catalogue.muteMediaAction();
  mute_.set_tooltip_text(muteText);
  if (auto accessible = mute_.get_accessible()) accessible->set_name(muteText);

  const auto duration = state_.duration;
  slider_.set_sensitive(duration.count() > 0);
  // During a drag the slider already stands where the user put it. Otherwise a preview wins over
  // the position, and a position of 30 in a duration of 120 gives 0.25. With no duration the value
  // stays 0, which avoids dividing by zero.
  if (!scrubbing_) {
    double value = 0;
    if (state_.seekPreview) {
      value = *state_.seekPreview;
    } else if (duration.count() > 0) {
      value = static_cast<double>(state_.position.count()) / static_cast<double>(duration.count());
    }
    settingSlider_ = true;
    slider_.set_value(std::clamp(value, 0.0, 1.0));
    settingSlider_ = false;
  }
  // The label shows the time a preview would seek to, or the plain position when there is no
  // preview or no duration.
  const auto shown = state_.seekPreview && duration.count() > 0 ? seekTargetForFraction(duration, *state_.seekPreview)
                                                                : state_.position;
  time_.set_text(formatDuration(shown) + " / " + formatDuration(duration));
  // The slider is read out as what it is, then the time it stands at (the
  // toolkit's slider gives no value text of its own).
  if (auto accessible = slider_.get_accessible()) {
    accessible->set_name(catalogue.videoPositionSemantics());
    accessible->set_description(time_.get_text());
  }
}

// The children are members, so taking them out of the grid doesn't destroy them and they can be
// attached again in new cells.
void AlbumVideoControls::arrange(bool oneRow) {
  if (arranged_ && oneRow == oneRow_) return;
  oneRow_ = oneRow;
  arranged_ = true;
  for (Gtk::Widget* child : grid_.get_children()) grid_.remove(*child);
  if (oneRow) {
    grid_.attach(playPause_, 0, 0);
    grid_.attach(slider_, 1, 0);
    grid_.attach(time_, 2, 0);
    grid_.attach(mute_, 3, 0);
    time_.set_hexpand(false);
  } else {
    grid_.attach(slider_, 0, 0, 3, 1);
    grid_.attach(playPause_, 0, 1);
    grid_.attach(time_, 1, 1);
    grid_.attach(mute_, 2, 1);
    // In two rows the label takes the spare width and pushes the mute button to the far edge; in
    // one row the slider takes it.
    time_.set_hexpand(true);
  }
  refresh();
}

void AlbumVideoControls::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const bool oneRow = allocation.get_width() >= kOneRowWidth;
  // One pending idle call is enough, since it reads the width afresh when it runs. If the width
  // has changed back by then, arrange returns early.
  if (oneRow == oneRow_ || relayout_.connected()) return;
  // Children move after this allocation, never inside it.
  relayout_ = Glib::signal_idle().connect([this] {
    arrange(get_allocated_width() >= kOneRowWidth);
    return false;
  });
}

// The black runs from clear at the top to 0.72 at the bottom, so 0.36 halfway down. It is painted
// before the base class draws the children, which therefore lie on top.
bool AlbumVideoControls::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double height = get_allocated_height();
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, height);
  gradient->add_color_stop_rgba(0, 0, 0, 0, 0);
  gradient->add_color_stop_rgba(1, 0, 0, 0, 0.72);
  cr->set_source(gradient);
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
