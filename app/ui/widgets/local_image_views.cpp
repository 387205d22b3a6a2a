/*
 * Paints pictures and their gradient placeholder with Cairo, works out the pixel sizes to decode
 * to, and reads a picture's shown size from its header. The functions keep no state between calls.
 * Both painters save and restore the context, so the clip, transform and source they set don't
 * reach the caller's later drawing.
 */
#include "ui/widgets/local_image_views.hpp"

#include <algorithm>
#include <vips/vips8>

#include "media/image/image_codec.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

void paintSubtleImagePlaceholder(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                                 const PlaceholderColors& colors) {
  // Colour channels run from 0 to 255 while Cairo takes 0 to 1, hence the divisions below; opacity
  // is already a fraction.
  const Color from = alphaBlend(colors.primary.withOpacity(0.06), colors.surface);
  const Color to =
      alphaBlend(colors.surfaceContainerHighest.value_or(colors.surface).withOpacity(0.18), colors.surface);
  auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
  gradient->add_color_stop_rgba(0, from.red() / 255.0, from.green() / 255.0, from.blue() / 255.0, from.opacity());
  gradient->add_color_stop_rgba(1, to.red() / 255.0, to.green() / 255.0, to.blue() / 255.0, to.opacity());
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->set_source(gradient);
  cr->fill();
  cr->restore();
}

void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                  double width, double height, double opacity, PictureFit fit, Cairo::Filter filter) {
  const double sw = surface->get_width();
  const double sh = surface->get_height();
  // An empty picture would divide by zero, and an empty box could give a scale of 0, which Cairo
  // rejects.
  if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0) return;
  // A 400×200 picture in a 100×100 box covers it at 0.5, with 50 cropped left and right, or is
  // contained at 0.25, with 25 free above and below.
  const double scale = fit == PictureFit::cover ? std::max(width / sw, height / sh) : std::min(width / sw, height / sh);
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->clip();
  cr->translate((width - sw * scale) / 2, (height - sh * scale) / 2);
  cr->scale(scale, scale);
  cr->set_source(surface, 0, 0);
  // The filter belongs to the source pattern, so it can only be set once the surface is the
  // source.
  if (auto pattern = Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source())) pattern->set_filter(filter);
  cr->paint_with_alpha(opacity);
  cr->restore();
}

int resolveThumbnailSide(double maxWidth, double maxHeight, double devicePixelRatio) {
  // An unbounded side counts as 0 so that the bounded one wins: unbounded by 120 at ratio 2 asks
  // for 240 before normalising.
  const double width = unboundedSide(maxWidth) ? 0 : maxWidth;
  const double height = unboundedSide(maxHeight) ? 0 : maxHeight;
  double side = std::max(width, height);
  if ((unboundedSide(maxWidth) && unboundedSide(maxHeight)) || side <= 0) side = 180;
  const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  return normalizeThumbnailLongestSide(int(std::lround(side * ratio)));
}

DecodeBox resolveDecodeHint(double maxWidth, double maxHeight, int side) {
  const double width = unboundedSide(maxWidth) ? side : maxWidth;
  const double height = unboundedSide(maxHeight) ? side : maxHeight;
  if (height > width) return DecodeBox{0, side};
  return DecodeBox{side, 0};
}

int viewerDecodeCap(double screenWidth, double screenHeight, double devicePixelRatio) {
  const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // A 1920×1080 screen at ratio 1 gives 5760 and is raised to 8192; one 3840 wide gives 11520.
  const int cap = int(std::ceil(std::max(screenWidth, screenHeight) * ratio * 3));
  return std::max(cap, 8192);
}

std::optional<MediaPixelSize> readEncodedImagePixelSize(const std::string& path) {
  ensureImageCodec();
  try {
    const auto header = vips::VImage::new_from_file(path.c_str());
    if (header.width() <= 0 || header.height() <= 0) return std::nullopt;
    // The picture is shown turned as its EXIF says: a portrait photograph
    // stored landscape is as wide as it is stored high.
    const int tag = header.get_typeof(VIPS_META_ORIENTATION) != 0 ? header.get_int(VIPS_META_ORIENTATION) : 1;
    // An untagged picture counts as 1, upright; reading the missing field would throw and lose its
    // size.
    if (ExifOrientation::fromTagValue(tag).swapsDimensions()) return MediaPixelSize{header.height(), header.width()};
    return MediaPixelSize{header.width(), header.height()};
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

}  // namespace lumarex::ui
