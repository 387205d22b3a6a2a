#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {

// One local file painted into a tile by a Cairo-drawn grid (or by the
// LocalFileImage widget): the placeholder while it waits, then the picture
// the picture source answers, the cached thumbnail or, without one (or when
// the caller gave no side), the file itself decoded to the tile. One request
// goes out while painting, for the path and the box; once the source has
// said which file serves the path, another box decodes that file again.
// Each answer asks for a redraw; a painter that goes stops its requests.
class LocalFileImagePainter {
 public:
  // What the last paint showed.
  enum class Shows { placeholder, picture, fallback };

  LocalFileImagePainter(LocalImageViewServices services, std::function<void()> redraw,
                        const ImageLoadingScope* scope = nullptr);
  LocalFileImagePainter(const LocalFileImagePainter&) = delete;
  LocalFileImagePainter& operator=(const LocalFileImagePainter&) = delete;
  ~LocalFileImagePainter();

  // Another path drops everything held and stops its outstanding requests;
  // the same path keeps it.
  void setPath(std::string path);
  const std::string& path() const noexcept { return path_; }
  // The decode size the caller wants; given, the tile waits for the
  // thumbnail instead of decoding the file.
  void setThumbnailSide(std::optional<int> side) { thumbnailSide_ = side; }
  void setPlaceholderColors(PlaceholderColors colors) { colors_ = colors; }
  // Off: the box is left as the caller painted it wherever no picture shows
  // (a card with a placeholder of its own).
  void setPaintsPlaceholder(bool paints) { paintsPlaceholder_ = paints; }
  // On: the thumbnail is decoded (on a worker) straight to the box's device
  // size, covering it, so a frame only copies it. For tiles whose size
  // rarely changes; a widget that animates its size leaves it off.
  void setDecodesToBox(bool decodes) { decodesToBox_ = decodes; }

  // For a box about to take this size (a grid about to re-flow): asks for
  // the picture decoded to it, so that its first paint shows it at once.
  // `ready` once it is decoded; `resolving` while the thumbnail is looked
  // up (ask again later); `waiting` while it decodes (`decoded` is called
  // when it arrives); `none` when this box decodes nothing to its size (no
  // thumbnail, images off, or decoding to the box is off).
  enum class Ahead { ready, resolving, waiting, none };
  Ahead prepareBox(double width, double height, double scale, std::function<void()> decoded);

  // Paints the tile's box at the origin; `scale` is the device pixel ratio.
  Shows paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, double scale);
  Shows lastShown() const noexcept { return lastShown_; }
  // A picture arrived (it shows from the next paint on).
  bool holdsPicture() const noexcept { return static_cast<bool>(picture_); }
  // True while a picture is fading in (the host keeps redrawing).
  bool fading() const;

 private:
  Shows paintBox(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, double scale);
  // Asks for what a box of this size shows, unless it is shown or asked.
  void want(DecodeBox thumbnailBox, DecodeBox fileBox);
  Task<void> load(PictureRequest request);
  Task<void> decodeKnown(DecodeBox box, std::string key);
  Task<void> decodeAhead(DecodeBox box, std::function<void()> decoded);
  void show(DecodedImageCache::Surface surface, std::string key, bool fade);
  double pictureOpacity() const;
  // The picture covering a box of this size, scaled once with a smooth
  // filter; a frame then only copies it.
  const Cairo::RefPtr<Cairo::ImageSurface>& scaledPicture(double width, double height, double scale);
  // `image` (device pixels) copied once onto a surface like the one `cr`
  // paints on, at `ratio` device pixels per unit; none where painting the
  // image itself costs no more (an image target, another device scale).
  Cairo::RefPtr<Cairo::Surface> pictureOnTarget(const Cairo::RefPtr<Cairo::Context>& cr,
                                                const Cairo::RefPtr<Cairo::ImageSurface>& image, double ratio);

  LocalImageViewServices services_;
  std::function<void()> redraw_;
  const ImageLoadingScope* scope_;
  PlaceholderColors colors_;
  bool paintsPlaceholder_ = true;
  bool decodesToBox_ = false;
  // The device box of the last paint, for a look-up asked for before the
  // next one.
  DecodeBox lastBox_;
  std::string path_;
  std::optional<int> thumbnailSide_;

  // The request in flight and what it asks (box and file); destroyed, it
  // stops.
  Task<void> loading_;
  std::string loadingKey_;
  // A decode into the memory cache for a box to come.
  Task<void> ahead_;
  // Once the source has answered: which file serves the path and how.
  std::optional<Picture> found_;
  // The picture decoded for the tile, kept on screen while the next one
  // decodes, and the box and file it was decoded for.
  DecodedImageCache::Surface picture_;
  std::string pictureKey_;
  bool failed_ = false;
  // Painted since the path was set: only then does an answer fade in.
  bool painted_ = false;
  std::optional<std::chrono::steady_clock::time_point> fadeStart_;
  struct Scaled {
    Cairo::RefPtr<Cairo::ImageSurface> surface;
    Cairo::RefPtr<Cairo::ImageSurface> from;
    int width = 0;
    int height = 0;
    double scale = 0;
  };
  Scaled scaled_;
  // The picture as the server holds it: on X, a frame (a fade step, a tile
  // flying in) composites it there instead of uploading it again.
  struct OnTarget {
    Cairo::RefPtr<Cairo::Surface> surface;
    Cairo::RefPtr<Cairo::ImageSurface> from;
    int type = -1;
  };
  OnTarget onTarget_;
  Shows lastShown_ = Shows::placeholder;

  Generation requests_;
  LifeGuard life_;
};

// The painter as a widget, for single uses (covers, sidebar, rows): fills
// its allocation by covering it; the fallback view (none: an empty box) is
// shown where nothing can be.
class LocalFileImage : public Gtk::Overlay {
 public:
  struct Options {
    std::optional<int> thumbnailSide;
    Gtk::Widget* fallback = nullptr;  // owned by the caller
    const ImageLoadingScope* scope = nullptr;
    PlaceholderColors colors;
  };

  LocalFileImage(LocalImageViewServices services, std::string path, Options options);
  ~LocalFileImage() override;

  void setPath(std::string path);
  LocalFileImagePainter::Shows shows() const noexcept { return shows_; }

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void showFallback(bool show);
  void applyFallback(bool show);

  Gtk::DrawingArea canvas_;
  Gtk::Widget* fallback_;
  LocalFileImagePainter painter_;
  LocalFileImagePainter::Shows shows_ = LocalFileImagePainter::Shows::placeholder;
  sigc::connection scopeChanged_;
  guint tick_ = 0;
};

}  // namespace lumarex::ui
