#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "models/gallery_preferences.hpp"
#include "models/shared_media_items.hpp"
#include "screen_logic/format/media_date_format.hpp"
#include "screen_logic/layout/tile_layout.hpp"
#include "ui/features/tile_grid/browser_warmup.hpp"
#include "ui/features/tile_grid/fanout_animation.hpp"
#include "ui/features/tile_grid/media_card_painter.hpp"
#include "ui/features/tile_grid/tile_gestures.hpp"
#include "ui/features/tile_grid/tile_grid_view.hpp"
#include "ui/widgets/local_file_image.hpp"

namespace lumarex::ui {

struct AlbumMediaBrowserServices {
  LocalImageViewServices images;
  const AppLocalizations& localizations;
  MediaDateContext dates;
};

// What the host hands in; the browser owns no data of its own.
struct AlbumMediaBrowserInputs {
  // Records shared with the host's lists, never copied.
  using Items = SharedMediaItems;

  // In display order; compared by identity, never by content.
  Items items;
  GalleryPreferences preferences;
  // A fixed column count; none means automatic columns.
  std::optional<int> columns;
  std::string emptyTitle;
  std::string emptyDescription;
  // The item and its tile's bounds in window coordinates (the zero
  // rectangle before the tile has a size).
  std::function<void(const AlbumMediaItem&, TileRect)> onOpen;
  std::function<void(const AlbumMediaItem&)> onLongPress;
  bool selectionMode = false;
  std::set<std::string> selectedIds;
  std::function<void(const AlbumMediaItem&)> onToggleSelection;
  // The host's; the browser only listens. Must outlive the browser or be
  // replaced first.
  FanoutAnimation* fanoutAnimation = nullptr;
  std::optional<TileRect> sourceRect;
};

// The media of an album as one tile canvas (list, grid, masonry or a quilted
// grid by the gallery preferences), or its empty state. Turns taps and long
// presses into the host's actions, flies the tiles in with the host's
// fan-out, keeps pictures from loading while it runs and asks the thumbnail
// cache for the next screenful ahead of scrolling.
class AlbumMediaBrowser : public Gtk::Box {
 public:
  // The pictures' decode size.
  static constexpr int kThumbnailSide = 128;

  AlbumMediaBrowser(AlbumMediaBrowserServices services, AlbumMediaBrowserInputs inputs);
  ~AlbumMediaBrowser() override;

  // The host's rebuild: only what changed is redrawn.
  void update(AlbumMediaBrowserInputs inputs);
  // Space above and below the tiles (the header's height).
  void setInsets(double top, double bottom);
  // Makes ahead what the grid shows once it is `width` wide (its host about
  // to give it that width): a few of those tiles per frame get their
  // pictures decoded to their new size and their cards kept at it, so that
  // the frame that lays the grid out anew copies them. A later call
  // replaces it; the grid's own width asks for nothing.
  void prepareForGridWidth(int width);
  // Tiles still to be made ahead.
  std::size_t tilesToPrepare() const { return ahead_.size(); }

  // Null while the empty state shows.
  TileGridView* grid() { return grid_.get(); }
  Gtk::ScrolledWindow* scroller() { return scroller_.get(); }
  bool imagesEnabled() const { return warmup_.imagesEnabled(); }
  const BrowserWarmup& warmup() const { return warmup_; }
  // Tiles holding a picture request now.
  std::size_t livePictures() const { return pictures_.size(); }
  // The picture of the tile at `index`; null while it has none.
  const LocalFileImagePainter* pictureAt(std::size_t index) const {
    const auto found = pictures_.find(index);
    return found == pictures_.end() ? nullptr : found->second.get();
  }
  // Cards kept as images for their next paint.
  std::size_t keptCards() const {
    return std::count_if(cardImages_.begin(), cardImages_.end(),
                         [](const auto& kept) { return bool(kept.second.surface); });
  }
  // Visible tiles with a file whose last frame did not show its picture.
  std::size_t visibleTilesWaiting() const;
  // The selected look's share of a tile, 0 to 1.
  double selectionProgress(const std::string& itemId) const;
  // True while the listing scrolls too fast for pictures to be worth
  // loading: tiles passing by keep their placeholders and no screenful is
  // prewarmed; the tiles in view ask for theirs once it slows down, and the
  // next screenful is prewarmed then.
  bool flinging() const { return flinging_; }

 private:
  struct SelectionFade {
    double from = 0;
    double to = 0;
    std::chrono::steady_clock::time_point start;
  };

  void build();
  void buildEmpty();
  void addEmpty();
  // The empty state, hidden and measured, ahead of the list emptying.
  void prepareEmpty();
  void schedulePrepareEmpty();
  std::string emptyTexts() const;
  // The tiles made for the items before, where those items now stand.
  struct KeptTiles {
    std::vector<std::size_t> places;
    // Added behind them only: every tile stays at its index.
    bool appended = false;
  };
  // Moves each tile made (its picture, its kept card) to its item's new
  // place.
  KeptTiles keepTiles(std::vector<std::size_t> places);
  void buildGrid(const KeptTiles* kept = nullptr);
  void dropGrid();
  void applyLayout(const KeptTiles* kept = nullptr);
  std::string layoutKey() const;
  void paintTile(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, double width, double height);
  // The card below the selection overlay, from the kept image when it has
  // one.
  void paintCard(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t index, const AlbumMediaItem& item, double width,
                 double height, LocalFileImagePainter* picture);
  void dropPicturesOutside(IndexRange visible);
  // The picture painter of a tile with a file, made on first use.
  LocalFileImagePainter* pictureFor(std::size_t index);
  // One frame's share of the tiles made ahead; false once none is left.
  bool prepareStep();
  void stopPreparing();
  void followScrollSpeed();
  void scheduleFlingCheck(std::chrono::steady_clock::duration wait);
  void checkFling();
  void selectionChanged(const std::set<std::string>& before);
  bool tick();
  void ensureTick();
  void followAnimation(FanoutAnimation* previous);
  PrewarmEstimate estimate() const;
  void sendPrewarm(IndexRange range);
  std::optional<FanoutTransform> tileTransform(std::size_t index) const;
  TileLayoutStyle style() const;
  const MediaItemOrder& items() const;

  AlbumMediaBrowserServices services_;
  AlbumMediaBrowserInputs inputs_;
  ImageLoadingScope scope_{false};
  BrowserWarmup warmup_;
  // Shown, or prepared and hidden while the grid shows.
  std::unique_ptr<Gtk::Widget> empty_;
  // The title and description it was made with.
  std::string emptyTexts_;
  sigc::connection prepareEmpty_;
  std::unique_ptr<Gtk::ScrolledWindow> scroller_;
  std::unique_ptr<TileGridView> grid_;
  std::unique_ptr<MediaCardPainter> cards_;
  std::map<std::size_t, std::unique_ptr<LocalFileImagePainter>> pictures_;
  // A card painted more than once with its picture settled, kept on a
  // surface like the grid's (on X in the server), so that repainting it
  // under an animating selection is one copy. Dropped with the tile's
  // picture, when its picture changes and with new preferences or styles.
  struct CardImage {
    Cairo::RefPtr<Cairo::Surface> surface;
    std::string id;
    double width = 0;
    double height = 0;
    double scale = 0;
    double fx = 0;
    double fy = 0;
    int type = -1;
    bool paintedOnce = false;
    // The card kept at the size before, dropped with this one.
    std::shared_ptr<CardImage> other;
  };
  std::unordered_map<std::size_t, CardImage> cardImages_;
  std::set<std::size_t> fadingPictures_;
  // Pictures arrived since the last frame that show at once, without a fade.
  std::size_t picturesArrived_ = 0;
  std::unordered_map<std::string, SelectionFade> selectionFades_;
  std::map<std::size_t, FanoutOffset> fanoutOffsets_;
  std::string key_;
  double insetTop_ = 0;
  double insetBottom_ = 0;
  guint tick_ = 0;
  // Redraws the canvas on each step of the host's fan-out.
  std::optional<FanoutAnimation::ListenerId> redrawListener_;
  sigc::connection scrolled_;
  sigc::connection painted_;
  bool flinging_ = false;
  // The empty state waits for the frame that emptied the canvas.
  bool emptyPending_ = false;
  bool prewarmSkipped_ = false;
  double lastScrollOffset_ = 0;
  std::chrono::steady_clock::time_point lastScrollAt_;
  std::chrono::steady_clock::time_point lastFastAt_;
  sigc::connection flingCheck_;
  // The tiles of the width being prepared, in the grid's coordinates at
  // that width; `waiting` while their pictures decode.
  struct AheadTile {
    std::size_t index = 0;
    TileRect rect;
    bool waiting = false;
  };
  std::vector<AheadTile> ahead_;
  int aheadWidth_ = 0;
  std::size_t aheadPerFrame_ = 0;
  std::chrono::steady_clock::time_point aheadUntil_;
  guint aheadTick_ = 0;
  // A pixel of the grid's kind of surface: the cards made ahead are made
  // like the grid's own, against it.
  Cairo::RefPtr<Cairo::Surface> aheadTarget_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
