#pragma once

#include <gtkmm/eventbox.h>

#include <chrono>
#include <functional>
#include <memory>

#include "models/album_media_item.hpp"
#include "ui/features/media_overlay/media_overlay_entries.hpp"
#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

class LocaleScope;

// Makes the caption of one item; given by a host that captions its items.
using MediaViewerCaptionBuilder = std::function<std::unique_ptr<Gtk::Widget>(LocaleScope&, const AlbumMediaItem&)>;

// Where the caption sits: the viewer's page padding, its chrome layout and
// the bottom offset of its chrome (above a video's controls).
struct MediaViewerCaptionPlacement {
  double horizontalPagePadding = 24;
  MediaViewerChromeLayout chromeLayout = MediaViewerChromeLayout::bar;
  double bottomOffset = 12;
  bool operator==(const MediaViewerCaptionPlacement&) const = default;
};

// An item's caption laid over the bottom of its page: the host's view on a
// gradient from clear at the top to black at 72 % at the bottom, its text
// white unless the view says otherwise, at the bottom start of the padded
// area. In the corner-menu layout it keeps clear of the position pill on
// the end side and the view sits half its own height lower, level with the
// pill, though never past the page's bottom edge. It fades with the viewer's overlay and with a pull-down, and never
// takes the pointer: presses reach the picture below.
class MediaViewerCaption : public Gtk::EventBox {
 public:
  static constexpr std::chrono::milliseconds kFadeDuration{220};
  static constexpr double kGradientAlpha = 0.72;
  static constexpr int kTopPadding = 48;
  static constexpr int kSidePaddingExtra = 8;
  static constexpr int kCornerMenuEndExtra = 150;
  static constexpr int kBarBottomExtra = 72;
  static constexpr int kCornerMenuBottomExtra = 22;

  MediaViewerCaption(std::unique_ptr<Gtk::Widget> view, MediaViewerCaptionPlacement placement, bool shown);
  ~MediaViewerCaption() override;

  void setPlacement(MediaViewerCaptionPlacement placement);
  // With the overlay: fades in or out.
  void setShown(bool shown);
  // A pull-down in progress, 0..1: drawn at 1 − progress.
  void setDismissProgress(double progress);

  Gtk::Widget& view() { return *view_; }
  bool shown() const { return shown_; }
  // The opacity drawn now (0..1).
  double drawnOpacity() const { return fade_ * (1 - dismissProgress_); }

  // The padding around the view for a placement: start, top, end, bottom.
  struct Padding {
    double start = 0;
    double top = 0;
    double end = 0;
    double bottom = 0;
  };
  static Padding paddingFor(const MediaViewerCaptionPlacement& placement);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void applyOpacity();
  void blockPointer();
  int bottomGap(int viewHeight) const;

  std::unique_ptr<Gtk::Widget> view_;
  MediaViewerCaptionPlacement placement_;
  bool shown_;
  double fade_;
  double dismissProgress_ = 0;
  std::unique_ptr<AnimationController> animation_;
};

}  // namespace lumarex::ui
