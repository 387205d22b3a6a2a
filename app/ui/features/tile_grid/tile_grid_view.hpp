#pragma once

#include <cairomm/region.h>
#include <cairomm/surface.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/scrollable.h>
#include <gtkmm/widget.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "screen_logic/layout/fanout.hpp"
#include "screen_logic/layout/tile_layout.hpp"

namespace lumarex::ui {

// One canvas for a whole listing, placed directly in a Gtk::ScrolledWindow:
// its allocation is the viewport, the vertical adjustment runs over the
// layout's height, and a frame paints only the tiles meeting the visible
// window and the region being redrawn. No widget per item.
// The interface comes first: a custom type takes its interfaces before the
// widget's instance is made.
class TileGridView : public Gtk::Scrollable, public Gtk::Widget {
 public:
  // Paints tile `index` into the box at the origin.
  using PaintTile =
      std::function<void(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, double width, double height)>;
  // How a tile is drawn during the fan-out; none draws it plainly.
  using TileTransform = std::function<std::optional<FanoutTransform>(std::size_t index)>;
  // A tile and its bounds in the toplevel window's coordinates.
  using TileTapped = std::function<void(std::size_t index, TileRect windowRect)>;
  using TilePressed = std::function<void(std::size_t index)>;

  // What the last frames drew, for the tests' draw-region probes and the
  // benchmark.
  struct FrameProbe {
    std::uint64_t frames = 0;
    std::size_t tilesDrawn = 0;        // in the last frame
    std::size_t maxTilesDrawn = 0;     // over every frame since the reset
    Gdk::Rectangle clip;               // the last frame's region, widget coordinates
    std::uint64_t longPresses = 0;     // recognised on a tile, acted on or not
    std::uint64_t framesInMemory = 0;  // painted in client memory, copied at once
  };

  TileGridView();
  ~TileGridView() override;

  void setPaintTile(PaintTile paint) { paint_ = std::move(paint); }
  // On: a tile drawn plainly (not flying in) is clipped to the whole device
  // pixels it meets rather than to its own box, and clips itself; a painter
  // that copies a tile kept on whole pixels then blends its edges once.
  void setTilesClipThemselves(bool clip) { tilesClipThemselves_ = clip; }
  // The column count for a width; asked again whenever the width changes.
  void setColumnsForWidth(std::function<int(double width)> columns);
  void setStyle(TileLayoutStyle style);
  void setGridAspectRatio(double ratio);
  // One aspect ratio per item, in display order.
  void setItems(std::vector<double> aspectRatios);
  // Space above the first and below the last tile (the header's height).
  void setInsets(double top, double bottom);
  void setTileTransform(TileTransform transform) { transform_ = std::move(transform); }
  // Asked before a frame that repaints much of the view: true paints those
  // tiles in client memory and copies them to the kept frame in one go.
  // Cheaper when the tiles bring pictures the X server does not hold yet
  // (each would be uploaded on its own); dearer when they only recomposite
  // what it holds (a fade step).
  void setPaintsInMemory(std::function<bool()> inMemory) { inMemory_ = std::move(inMemory); }
  void setOnTap(TileTapped tapped) { tapped_ = std::move(tapped); }
  void setOnLongPress(TilePressed pressed) { longPressed_ = std::move(pressed); }

  // Redraws the one tile's rectangle, nothing else.
  void invalidateTile(std::size_t index);
  // Paints every visible tile again on the next frame (what a tile shows
  // changed beyond single tiles: the images gate, an animation step).
  void redrawAll();

  const TileLayout& layout() const { return layout_; }
  int columns() const { return layout_.columns(); }
  double viewportHeight() const { return get_allocated_height(); }
  double scrollOffset() const;
  void scrollTo(double offset);
  // The tiles meeting the viewport.
  IndexRange visibleRange() const;
  // Tile `index` in the view's coordinates (scrolled), in the window's.
  TileRect tileRectInView(std::size_t index) const;
  // The zero rectangle before the tile has a size.
  TileRect tileRectInWindow(std::size_t index) const;
  std::optional<std::size_t> tileAt(double x, double y) const;

  // Keeps what the viewport shows now and fades it out over the next frames
  // while the new arrangement fades in.
  void beginCrossFade();
  bool crossFading() const { return static_cast<bool>(fadeFrom_); }
  // 0 to 1 while cross-fading.
  double crossFadeProgress() const;
  void setCrossFadeDuration(std::chrono::milliseconds duration) { fadeDuration_ = duration; }

  // Every change of the scroll position, and the visible window after each
  // frame.
  sigc::signal<void()>& signal_scrolled() { return scrolled_; }
  sigc::signal<void(IndexRange)>& signal_painted() { return painted_; }

  const FrameProbe& probe() const { return probe_; }
  void resetProbe() { probe_ = {}; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;
  void on_style_updated() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void adjustmentsChanged();
  void configureAdjustments();
  // The scroll offset the tiles are drawn at: whole device pixels, so that
  // a scroll step moves what is already drawn instead of painting it again.
  double drawnOffset() const;
  struct Painted {
    std::size_t tiles = 0;
    bool transformed = false;  // some tile was drawn flying in
  };
  // The visible tiles meeting any of `areas`, each once.
  Painted paintTiles(const Cairo::RefPtr<Cairo::Context>& cr, const std::vector<Gdk::Rectangle>& areas);
  // Brings the kept frame to the current offset and paints what it misses;
  // the tiles painted.
  Painted updateStore(int width, int height);
  // The damaged tiles painted in an image of the damage's `bounds`, then
  // copied into the kept frame.
  Painted paintInMemory(const std::vector<Gdk::Rectangle>& damage, const Cairo::RectangleInt& bounds, int scale);
  void markDirty(const Gdk::Rectangle& viewRect);
  void recordFrame(const Gdk::Rectangle& clip, std::size_t drawn);
  void onReleased(int presses, double x, double y);
  void onLongPressed(double x, double y);
  bool onFadeTick();

  TileLayout layout_;
  std::function<int(double)> columnsFor_;
  PaintTile paint_;
  TileTransform transform_;
  std::function<bool()> inMemory_;
  bool tilesClipThemselves_ = false;
  TileTapped tapped_;
  TilePressed longPressed_;
  double insetTop_ = 0;
  double insetBottom_ = 0;

  Glib::RefPtr<Gtk::Adjustment> vadjustment_;
  Glib::RefPtr<Gtk::Adjustment> hadjustment_;
  sigc::connection vvalue_;
  Glib::RefPtr<Gdk::Window> window_;
  Glib::RefPtr<Gtk::GestureMultiPress> tap_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  bool longPressFired_ = false;

  // What the viewport showed at `storeOffset_`, kept between frames: a
  // scroll step moves it and paints only the rows it brings in, a changed
  // tile repaints only itself. `dirty_` is in layout coordinates (the view's
  // plus the offset).
  Cairo::RefPtr<Cairo::Surface> store_;
  Cairo::RefPtr<Cairo::Surface> spare_;
  int storeWidth_ = 0;
  int storeHeight_ = 0;
  int storeScale_ = 0;
  double storeOffset_ = 0;
  bool storeValid_ = false;
  Cairo::RefPtr<Cairo::Region> dirty_;

  // The old arrangement's last frame while it fades out.
  Cairo::RefPtr<Cairo::Surface> fadeFrom_;
  std::chrono::steady_clock::time_point fadeStart_;
  std::chrono::milliseconds fadeDuration_{240};
  guint fadeTick_ = 0;

  sigc::signal<void()> scrolled_;
  sigc::signal<void(IndexRange)> painted_;
  FrameProbe probe_;
};

}  // namespace lumarex::ui
