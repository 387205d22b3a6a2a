#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <chrono>
#include <functional>
#include <optional>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// What the controls show.
struct AlbumVideoControlsState {
  bool playing = false;
  bool completed = false;
  std::chrono::milliseconds position{0};
  std::chrono::milliseconds duration{0};
  double volume = 100;
  // The slider's fraction while the user drags it.
  std::optional<double> seekPreview;

  bool operator==(const AlbumVideoControlsState&) const = default;
};

struct AlbumVideoControlsCallbacks {
  std::function<void()> onPlayPause;
  std::function<void()> onMute;
  std::function<void(double)> onScrubStart;
  std::function<void(double)> onScrubMove;
  std::function<void(double)> onScrubEnd;
};

// The video page's playback row on a gradient that darkens downwards:
// play/pause, the seek slider, the time and mute. One row from 560 pixels
// wide; narrower, the slider gets a row of its own above the rest.
class AlbumVideoControls : public Gtk::Box {
 public:
  static constexpr int kOneRowWidth = 560;

  AlbumVideoControls(LocaleScope& scope, AlbumVideoControlsCallbacks callbacks);

  void setState(const AlbumVideoControlsState& state);
  const AlbumVideoControlsState& state() const { return state_; }
  // Keeps the row clear of the screen's edges.
  void setInsets(int left, int right, int bottom);
  bool oneRow() const { return oneRow_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void arrange(bool oneRow);
  void refresh();
  double sliderFraction() const;

  LocaleScope& scope_;
  AlbumVideoControlsCallbacks callbacks_;
  AlbumVideoControlsState state_;
  Glib::RefPtr<Gtk::CssProvider> style_;
  Gtk::Grid grid_;
  Gtk::Button playPause_;
  Gtk::Image playPauseIcon_;
  Gtk::Scale slider_;
  Gtk::Label time_;
  Gtk::Button mute_;
  Gtk::Image muteIcon_;
  bool oneRow_ = true;
  bool arranged_ = false;
  bool scrubbing_ = false;
  bool settingSlider_ = false;
  sigc::connection relayout_;
};

}  // namespace lumarex::ui
