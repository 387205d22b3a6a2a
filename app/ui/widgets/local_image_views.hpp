#pragma once

#include <cairomm/context.h>
#include <sigc++/sigc++.h>

#include <cmath>
#include <optional>
#include <string>

#include "media/image/media_pixel_size.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "themes/color.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/picture_source.hpp"

// What the local image views share: the caches they go through, the switch
// a hosting list uses to stop image loading, the placeholder and the size
// rules.
namespace lumarex::ui {

// The caches every local image view goes through, handed down from the
// composition root, and the picture source over them that the views ask.
struct LocalImageViewServices {
  LocalImageViewServices(LocalImageThumbnailCache& thumbnails, DecodedImageCache& decodedImages)
      : thumbnails(thumbnails), decodedImages(decodedImages), pictures(thumbnails, decodedImages) {}

  LocalImageThumbnailCache& thumbnails;
  DecodedImageCache& decodedImages;
  PictureSource pictures;
};

// Handed down by a hosting list to the views below it: while disabled they
// show their placeholder and ask nothing. A view without one loads.
class ImageLoadingScope {
 public:
  explicit ImageLoadingScope(bool enabled = true) : enabled_(enabled) {}
  bool enabled() const noexcept { return enabled_; }
  // Notifies only when the value changes.
  void setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    changed_.emit();
  }
  sigc::signal<void()>& signal_changed() { return changed_; }

  static bool enabledOf(const ImageLoadingScope* scope) { return !scope || scope->enabled(); }

 private:
  bool enabled_;
  sigc::signal<void()> changed_;
};

// The colours the placeholder blends over the surface.
struct PlaceholderColors {
  Color primary{0xFF3F51B5};
  Color surface{0xFFFFFFFF};
  std::optional<Color> surfaceContainerHighest;
};

// The waiting picture: a diagonal gradient, top left to bottom right, from
// the primary colour at 6 % over the surface to the highest surface
// container (the surface without one) at 18 % over the surface.
void paintSubtleImagePlaceholder(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                                 const PlaceholderColors& colors);

// How a picture fills a box: covering it (overflow cropped) or inside it.
enum class PictureFit { cover, contain };

// Paints the picture centred in the box at the origin.
void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                  double width, double height, double opacity, PictureFit fit, Cairo::Filter filter);

// A box side that is unbounded or not a number.
inline bool unboundedSide(double side) {
  return !std::isfinite(side);
}

// The thumbnail side of a tile without an explicit one: the larger bounded
// side of its box (180 when neither is bounded or both are 0) times the
// device pixel ratio, normalised to a decode step.
int resolveThumbnailSide(double maxWidth, double maxHeight, double devicePixelRatio);

// Decoding a file that is not a thumbnail: a box taller than wide decodes
// to a height of `side`, any other to a width of `side`.
DecodeBox resolveDecodeHint(double maxWidth, double maxHeight, int side);

// The viewer's decode limit: three times the screen's larger side in device
// pixels, rounded up, at least 8192.
int viewerDecodeCap(double screenWidth, double screenHeight, double devicePixelRatio);

// Width and height from the file's header, without decoding its pixels;
// none for anything unreadable. Blocking: call it on a worker.
std::optional<MediaPixelSize> readEncodedImagePixelSize(const std::string& path);

// How long a decoded picture takes to fade in over its placeholder.
inline constexpr std::chrono::milliseconds kTileFade{180};
inline constexpr std::chrono::milliseconds kViewerFade{220};

}  // namespace lumarex::ui
