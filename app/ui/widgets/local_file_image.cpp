/*
 * Paints a local image cropped to a box, loading it on demand and redrawing when it arrives.
 * paint() calls want(), which starts one load per path; once found_ tells which file serves it,
 * want() asks for another decode only when the box changes. Decoded pictures pass through show(),
 * which sets the picture, its key and the fade, and paintBox() draws them through two caches: one
 * scaled to the box, one copied to the target's kind of surface. LocalFileImage puts the painter
 * on a canvas, keeps frames coming during a fade and toggles the fallback.
 */
#include "ui/widgets/local_file_image.hpp"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

LocalFileImagePainter::LocalFileImagePainter(LocalImageViewServices services, std::function<void()> redraw,
                                             const ImageLoadingScope* scope)
    : services_(services), redraw_(std::move(redraw)), scope_(scope) {}

LocalFileImagePainter::~LocalFileImagePainter() {
  life_.revoke();
  // Stopped first, so that the thumbnail jobs only this tile wanted are
  // skipped; the tasks then go with their frames.
  requests_.next();
}

void LocalFileImagePainter::setPath(std::string path) {
  // Setting the same path again keeps the picture and the load in progress.
  if (path == path_) return;
  path_ = std::move(path);
  requests_.next();
  // The old path's tasks go before found_ is reset, because decodeKnown() and decodeAhead() read
  // found_->file.
  loading_ = {};
  loadingKey_.clear();
  ahead_ = {};
  found_.reset();
  picture_ = {};
  pictureKey_.clear();
  scaled_ = {};
  onTarget_ = {};
  failed_ = false;
  painted_ = false;
  fadeStart_.reset();
}

namespace {

// A cover box of 120 by 80 for "/a/b.jpg" gives "120x80c|/a/b.jpg", and without cover
// "120x80|/a/b.jpg". The size comes first, so a "|" in a file name cannot make two different
// requests share a key.
std::string keyOf(const std::string& file, DecodeBox box) {
  return std::to_string(box.width) + "x" + std::to_string(box.height) + (box.cover ? "c|" : "|") + file;
}

}  // namespace

void LocalFileImagePainter::want(DecodeBox thumbnailBox, DecodeBox fileBox) {
  if (!found_) {
    // Asked once per path; a box that changes meanwhile is asked for once
    // the answer says which file serves it.
    if (loading_.valid()) return;
    // A marker that no result of keyOf() can equal, held until load() clears it.
    loadingKey_ = "?";
    loading_ = load({.path = path_,
                     .thumbnail = thumbnailSide_.has_value(),
                     .box = thumbnailBox,
                     .fileBox = fileBox,
                     .priority = Priority::visible,
                     .stop = requests_.stopToken()});
    loading_.start();
    return;
  }
  // An answer without a file is final until setPath() brings another path.
  if (found_->file.empty()) return;
  // A thumbnail is decoded to the painted box, the file itself to the hint for its size.
  const DecodeBox box = found_->from == Picture::From::thumbnail ? thumbnailBox : fileBox;
  std::string key = keyOf(found_->file, box);
  // A failed decode leaves its key in pictureKey_ as well, so repainting the same box does not try
  // it again on each frame. A different box gets past this test and has its own try.
  if (key == pictureKey_ || key == loadingKey_) return;
  failed_ = false;
  // Already decoded: shown at once, without a fade.
  if (auto ready = services_.pictures.peek(found_->file, box)) {
    show(std::move(ready), std::move(key), false);
    return;
  }
  loadingKey_ = key;
  loading_ = decodeKnown(box, std::move(key));
  loading_.start();
}

Task<void> LocalFileImagePainter::load(PictureRequest request) {
  // Both boxes are read before the request is moved away; the key needs them once the answer tells
  // which one was used.
  const DecodeBox thumbnailBox = request.box;
  const DecodeBox fileBox = request.fileBox.value_or(DecodeBox{});
  Picture found = co_await services_.pictures.request(std::move(request));
  // The task goes with this painter and with its path: still both here.
  std::string key = keyOf(found.file, found.from == Picture::From::thumbnail ? thumbnailBox : fileBox);
  auto surface = std::move(found.surface);
  // A picture made ahead for a box not yet painted shows at once there.
  const bool fade = !found.ready && painted_;
  const bool failed = found.failed;
  // What is shown now has been taken out above; found_ stays to tell want() which file and which
  // box to use for later sizes.
  found_ = std::move(found);
  loadingKey_.clear();
  if (surface) {
    show(std::move(surface), std::move(key), fade);
  } else {
    // Not asked again for this box.
    pictureKey_ = std::move(key);
    failed_ = failed;
  }
  // The repaint runs want() again, which now has found_ and can ask for a box that changed during
  // the load.
  if (redraw_) redraw_();
}

Task<void> LocalFileImagePainter::decodeKnown(DecodeBox box, std::string key) {
  auto surface = co_await services_.pictures.decode(found_->file, box, Priority::visible, requests_.stopToken());
  loadingKey_.clear();
  if (!surface) {
    // The picture shown before stays held; this box is not asked again.
    pictureKey_ = std::move(key);
    failed_ = true;
  } else {
    show(std::move(surface), std::move(key), true);
  }
  if (redraw_) redraw_();
}

void LocalFileImagePainter::show(DecodedImageCache::Surface surface, std::string key, bool fade) {
  picture_ = std::move(surface);
  pictureKey_ = std::move(key);
  failed_ = false;
  // Without a start time pictureOpacity() gives 1, so the picture appears at full strength.
  fadeStart_ = fade && animations::enabled() ? std::optional(Clock::now()) : std::nullopt;
}

Task<void> LocalFileImagePainter::decodeAhead(DecodeBox box, std::function<void()> decoded) {
  auto surface = co_await services_.pictures.decode(found_->file, box, Priority::visible, requests_.stopToken());
  // Called on success only; a caller that waits for it hears nothing when the decode fails.
  if (surface && decoded) decoded();
}

// Readies the cache for a box about to be painted and tells how far that is. `resolving` means the
// path's file is not known yet, and `decoded` is dropped; `ready` means the cache has the picture;
// `waiting` means a decode has started and `decoded` follows if it succeeds. `none` means there is
// nothing to prepare.
LocalFileImagePainter::Ahead LocalFileImagePainter::prepareBox(double width, double height, double scale,
                                                               std::function<void()> decoded) {
  if (!decodesToBox_ || failed_ || !ImageLoadingScope::enabledOf(scope_) || width <= 0 || height <= 0)
    return Ahead::none;
  const double ratio = scale > 0 ? scale : 1;
  // Rounded up so that the pixels cover the whole box: 100.5 by 60 at scale 2 gives 201 by 120.
  const DecodeBox box{std::max(1, static_cast<int>(std::ceil(width * ratio))),
                      std::max(1, static_cast<int>(std::ceil(height * ratio))), true};
  if (!found_) {
    const int side = thumbnailSide_ ? *thumbnailSide_ : resolveThumbnailSide(width, height, scale);
    // A box already painted takes precedence over the coming one, so that this first load serves
    // what is on screen.
    want(lastBox_.width > 0 ? lastBox_ : box, resolveDecodeHint(width, height, side));
    return Ahead::resolving;
  }
  if (found_->from != Picture::From::thumbnail || found_->file.empty()) return Ahead::none;
  if (services_.pictures.peek(found_->file, box)) return Ahead::ready;
  // Only into the cache: what the box shows now stays until it is painted
  // at the new size.
  ahead_ = decodeAhead(box, std::move(decoded));
  ahead_.start();
  return Ahead::waiting;
}

double LocalFileImagePainter::pictureOpacity() const {
  if (!fadeStart_) return 1;
  // The share of the fade that has passed, clamped because a frame can be drawn after its end.
  const double t = std::chrono::duration<double>(Clock::now() - *fadeStart_) / kTileFade;
  return curves::easeOutCubic.transform(std::clamp(t, 0.0, 1.0));
}

const Cairo::RefPtr<Cairo::ImageSurface>& LocalFileImagePainter::scaledPicture(double width, double height,
                                                                               double scale) {
  const double ratio = scale > 0 ? scale : 1;
  const int w = std::max(1, static_cast<int>(std::ceil(width * ratio)));
  const int h = std::max(1, static_cast<int>(std::ceil(height * ratio)));
  // The picture is compared by identity, so a newly decoded one misses here even at the same size.
  if (scaled_.surface && scaled_.from == picture_ && scaled_.width == w && scaled_.height == h &&
      scaled_.scale == ratio)
    return scaled_.surface;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  // Lets the drawing below use the box's own units: at ratio 2 a box 100 wide has 200 pixels, and
  // w / ratio gives 100 again.
  cairo_surface_set_device_scale(surface->cobj(), ratio, ratio);
  auto cr = Cairo::Context::create(surface);
  // Scaled once per picture and size, so the better filter costs nothing
  // on later frames: a box filter going down, bilinear going up.
  paintPicture(cr, picture_, w / ratio, h / ratio, 1, PictureFit::cover, Cairo::FILTER_GOOD);
  surface->flush();
  scaled_ = {std::move(surface), picture_, w, h, ratio};
  return scaled_.surface;
}

Cairo::RefPtr<Cairo::Surface> LocalFileImagePainter::pictureOnTarget(const Cairo::RefPtr<Cairo::Context>& cr,
                                                                     const Cairo::RefPtr<Cairo::ImageSurface>& image,
                                                                     double ratio) {
  const Cairo::RefPtr<Cairo::Surface> target = cr->get_target();
  const auto type = cairo_surface_get_type(target->cobj());
  // An empty result makes paintBox() draw the image itself; an image target would gain nothing
  // from a second image.
  if (type == CAIRO_SURFACE_TYPE_IMAGE) return {};
  double sx = 1;
  double sy = 1;
  cairo_surface_get_device_scale(target->cobj(), &sx, &sy);
  // The copy below is laid out for a single ratio, so a target with another scale on either axis
  // goes without it.
  if (sx != ratio || sy != ratio) return {};
  if (onTarget_.surface && onTarget_.from == image && onTarget_.type == int(type)) return onTarget_.surface;
  // Sized in units: the new surface takes the target's device scale.
  auto surface = Cairo::Surface::create(target, Cairo::CONTENT_COLOR_ALPHA,
                                        static_cast<int>(std::ceil(image->get_width() / ratio)),
                                        static_cast<int>(std::ceil(image->get_height() / ratio)));
  double ix = 1;
  double iy = 1;
  cairo_surface_get_device_scale(image->cobj(), &ix, &iy);
  auto copy = Cairo::Context::create(surface);
  // Replaces the new surface's pixels, alpha included, instead of blending with them.
  copy->set_operator(Cairo::OPERATOR_SOURCE);
  // Maps image pixels one to one. A 200 pixel image with device scale 1 at ratio 2 is scaled by
  // 0.5 to 100 units, which are 200 pixels again; an image that already has device scale 2 is
  // scaled by 1.
  copy->scale(ix / ratio, iy / ratio);
  copy->set_source(image, 0, 0);
  copy->paint();
  onTarget_ = {surface, image, int(type)};
  return surface;
}

bool LocalFileImagePainter::fading() const {
  return fadeStart_ && Clock::now() - *fadeStart_ < kTileFade;
}

LocalFileImagePainter::Shows LocalFileImagePainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width,
                                                          double height, double scale) {
  lastShown_ = paintBox(cr, width, height, scale);
  return lastShown_;
}

LocalFileImagePainter::Shows LocalFileImagePainter::paintBox(const Cairo::RefPtr<Cairo::Context>& cr, double width,
                                                             double height, double scale) {
  if (path_.empty()) return Shows::fallback;
  if (!ImageLoadingScope::enabledOf(scope_)) {
    if (paintsPlaceholder_) paintSubtleImagePlaceholder(cr, width, height, colors_);
    return Shows::placeholder;
  }
  const int side = thumbnailSide_ ? *thumbnailSide_ : resolveThumbnailSide(width, height, scale);
  const double ratio = scale > 0 ? scale : 1;
  const int deviceWidth = std::max(1, static_cast<int>(std::ceil(width * ratio)));
  const int deviceHeight = std::max(1, static_cast<int>(std::ceil(height * ratio)));
  if (scale > 0 && width > 0 && height > 0) {
    // Kept for prepareBox(), which asks for this box while the file is still unknown.
    lastBox_ = DecodeBox{static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)), true};
  }
  // From here on, load() fades in a picture that was not ready, since the box has been seen
  // without it.
  painted_ = true;
  want(decodesToBox_ ? DecodeBox{deviceWidth, deviceHeight, true} : DecodeBox{},
       resolveDecodeHint(width, height, side));

  // Drawn under the picture too, so that a fade starts from the placeholder.
  if (paintsPlaceholder_) paintSubtleImagePlaceholder(cr, width, height, colors_);
  if (failed_) return Shows::fallback;
  if (!picture_) return Shows::placeholder;
  {
    cr->save();
    cr->rectangle(0, 0, width, height);
    cr->clip();
    // Compared in device pixels: a 100 by 60 box at ratio 2 matches a 200 by 120 picture, which
    // then skips scaledPicture().
    const bool exact = picture_->get_width() == deviceWidth && picture_->get_height() == deviceHeight;
    const Cairo::RefPtr<Cairo::ImageSurface>& image = exact ? picture_ : scaledPicture(width, height, scale);
    const Cairo::RefPtr<Cairo::Surface> held = pictureOnTarget(cr, image, ratio);
    if (held) {
      cr->set_source(held, 0, 0);
    } else if (exact) {
      // Already the box's size: one device pixel per device pixel.
      cr->scale(1 / ratio, 1 / ratio);
      cr->set_source(picture_, 0, 0);
    } else {
      cr->set_source(image, 0, 0);
    }
    // One device pixel of the copy per device pixel of the tile, unless the
    // tile is drawn scaled (flying in). A picture decoded to the box of a
    // scaled screen keeps the smooth filter it was always drawn with.
    Cairo::Matrix matrix;
    // Read after the scaling above: on an otherwise unscaled context, an exact picture drawn
    // without a held copy at ratio 2 has xx 0.5 and so gets the smooth filter.
    cr->get_matrix(matrix);
    const bool plain =
        matrix.xx == 1 && matrix.yy == 1 && matrix.xy == 0 && matrix.yx == 0 && !(exact && held && ratio != 1);
    if (auto pattern = Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source()))
      pattern->set_filter(plain ? Cairo::FILTER_FAST : Cairo::FILTER_GOOD);
    cr->paint_with_alpha(pictureOpacity());
    cr->restore();
    return Shows::picture;
  }
}

LocalFileImage::LocalFileImage(LocalImageViewServices services, std::string path, Options options)
    : fallback_(options.fallback),
      painter_(
          services, [this] { canvas_.queue_draw(); }, options.scope) {
  set_name("local-file-image");
  canvas_.set_name("local-file-image-canvas");
  add(canvas_);
  if (fallback_) {
    add_overlay(*fallback_);
    // Keeps a show_all() on a parent from revealing the fallback before a draw asks for it.
    fallback_->set_no_show_all(true);
    fallback_->hide();
  }
  painter_.setThumbnailSide(options.thumbnailSide);
  painter_.setPlaceholderColors(options.colors);
  painter_.setPath(std::move(path));
  // Connected ahead of the canvas's default handler, which draw() then stops by returning true.
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &LocalFileImage::draw), false);
  if (options.scope) {
    // The redraw lets paintBox() see whether loading is now enabled, and start the load if it is.
    scopeChanged_ =
        const_cast<ImageLoadingScope*>(options.scope)->signal_changed().connect([this] { canvas_.queue_draw(); });
  }
  canvas_.show();
}

LocalFileImage::~LocalFileImage() {
  scopeChanged_.disconnect();
  // The callback holds `this`, so a fade still running is cut off here.
  if (tick_) canvas_.remove_tick_callback(tick_);
}

void LocalFileImage::setPath(std::string path) {
  painter_.setPath(std::move(path));
  canvas_.queue_draw();
}

void LocalFileImage::showFallback(bool show) {
  // Runs on each draw, so an unchanged state must not queue another idle step.
  if (!fallback_ || fallback_->get_visible() == show) return;
  // Not from inside the draw: the overlay's layout changes. Bound to this
  // widget, so the step is dropped if the widget goes first.
  Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, &LocalFileImage::applyFallback), show));
}

void LocalFileImage::applyFallback(bool show) {
  if (show) {
    fallback_->show();
  } else {
    fallback_->hide();
  }
}

bool LocalFileImage::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double scale = canvas_.get_scale_factor();
  shows_ = painter_.paint(cr, canvas_.get_allocated_width(), canvas_.get_allocated_height(), scale);
  showFallback(shows_ == LocalFileImagePainter::Shows::fallback);
  // One callback at a time; its id goes back to 0 at the end so that a later fade can start a new
  // one.
  if (painter_.fading() && !tick_) {
    tick_ = canvas_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      // Queued before the test, so the tick that finds the fade over still brings a last frame at
      // full opacity.
      canvas_.queue_draw();
      if (painter_.fading()) return true;
      tick_ = 0;
      return false;
    });
  }
  return true;
}

}  // namespace lumarex::ui
