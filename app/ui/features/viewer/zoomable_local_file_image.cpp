/*
 * Draws one local image as layers (placeholder, thumbnail, display image, sharp region) and keeps
 * them in step with the path, the page data and the zoom. Changes of path, page or decode box lead
 * to rebuild(), which starts what has not been asked for yet, decides on the failure view and
 * hands the state to the surface and the canvas. A load that brings something new stores it and
 * calls rebuild() again, so requests are remembered by path or key. The zoom takes its own way:
 * viewChanged() has the visible part of the file decoded separately and laid over the display
 * image.
 */
#include "ui/features/viewer/zoomable_local_file_image.hpp"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "media/library/file_extensions.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "ui/features/viewer/media_viewer_placeholder.hpp"
#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {
namespace {

using Clock = std::chrono::steady_clock;

// How long the view must rest before the sharp region is decoded: a drag
// or a wheel turn sends events closer together than this.
constexpr unsigned kSharpRegionSettleMs = 60;

// Display boxes grow in steps, so a window dragged wider does not decode the
// picture again on every pixel.
constexpr int kDisplayBoxStep = 256;

// Rounds up to whole steps by integer division: 1000 gives 1255 / 256 = 4 steps, so 1024, and 1025
// gives 1280. An exact multiple such as 1024 stays as it is.
int roundUpToStep(double side) {
  const int pixels = static_cast<int>(std::ceil(side));
  return (pixels + kDisplayBoxStep - 1) / kDisplayBoxStep * kDisplayBoxStep;
}

}  // namespace

ZoomableLocalFileImage::ZoomableLocalFileImage(LocalImageViewServices services, ZoomableMediaSurface& surface,
                                               Gtk::Widget& failure, std::string path, Page page)
    : services_(services), surface_(surface), failure_(failure), page_(page) {
  set_name("zoomable-local-file-image");
  add(canvas_);
  add_overlay(failure_);
  failure_.set_no_show_all(true);
  failure_.hide();
  canvas_.show();
  path_ = std::move(path);
  rebuild();
}

ZoomableLocalFileImage::~ZoomableLocalFileImage() {
  // Puts the requests made with the earlier stop token out of date. The timer and the tick
  // callback capture this, so neither may outlive the object.
  requests_.next();
  sharpTimer_.disconnect();
  if (tick_) canvas_.remove_tick_callback(tick_);
}

// The request keys are cleared along with the answers, or rebuild() would take the old requests as
// still standing. With probedPath_ and pictureDecoding_ changed, a late answer for the old path
// fails its comparison and is dropped. picture_ is kept, so the old image stays until the next one
// is there.
void ZoomableLocalFileImage::setPath(std::string path) {
  if (path != path_) {
    path_ = std::move(path);
    requests_.next();
    thumbnailPath_.reset();
    displayPath_.reset();
    thumbnailRequestedFor_.clear();
    displayRequestedFor_.clear();
    displayResolved_ = false;
    probedPath_.clear();
    pixelSize_.reset();
    thumbnail_ = {};
    thumbnailLoad_ = {};
    displayLoad_ = {};
    pictureLoad_ = {};
    pictureDecoding_.clear();
    pictureFailed_ = false;
    dropSharpRegion();
  }
  rebuild();
}

void ZoomableLocalFileImage::setPage(Page page) {
  if (page.modifiedTime != page_.modifiedTime) dropSharpRegion();
  page_ = page;
  rebuild();
}

// An ordinary image stands in for itself until a display file is found, so its decode need not
// wait for that answer. A HEIF or RAW file gives nothing instead, and rebuild() then skips the
// decode.
std::optional<std::string> ZoomableLocalFileImage::effectiveDisplayPath() const {
  if (displayPath_ && !displayPath_->empty()) return displayPath_;
  if (isHighEfficiencyImagePath(path_) || isRawImagePath(path_)) return std::nullopt;
  return path_;
}

void ZoomableLocalFileImage::setFailing(bool failing) {
  failing_ = failing;
  if (failing) {
    failure_.show();
  } else {
    failure_.hide();
  }
}

void ZoomableLocalFileImage::rebuild() {
  if (path_.empty()) {
    setFailing(true);
  } else {
    if (displayRequestedFor_ != path_) {
      // Set before the load starts, so a rebuild() reached from the load itself does not start a
      // second one.
      displayRequestedFor_ = path_;
      displayLoad_ = loadDisplayPath(path_);
      displayLoad_.start();
    }
    if (thumbnailRequestedFor_ != path_) {
      thumbnailRequestedFor_ = path_;
      thumbnailLoad_ = loadThumbnail(path_);
      thumbnailLoad_.start();
    }
    const auto display = effectiveDisplayPath();
    ensureImageMetricsResolved();
    // Failure is held back until the display path has been answered, since a HEIF or RAW file may
    // still get one. With a thumbnail but no display file, the thumbnail alone is shown.
    if (!display && !thumbnailPath_ && displayResolved_) {
      setFailing(true);
    } else {
      if (display) {
        // Before the first layout the page is taken to fill the screen.
        if (displayBox_ == DecodeBox{}) {
          updateDisplayBox(static_cast<int>(page_.screenWidth), static_cast<int>(page_.screenHeight),
                           page_.devicePixelRatio);
        }
        decodePicture(*display, displayBox_);
      }
      // Read after decodePicture(), which clears pictureFailed_ when it takes on a new request, so
      // the failure view goes while another version is decoded.
      setFailing(display && pictureFailed_);
    }
  }
  surface_.present({.child = this,
                    .aspectRatio = page_.aspectRatio,
                    .pixelSize = pixelSize_,
                    .path = path_,
                    .layoutActive = page_.layoutActive,
                    .callbacks = page_.callbacks,
                    .carryPredictor = page_.carryPredictor});
  presentToCanvas();
  canvas_.queue_draw();
  // A new picture_ or pixelSize_ can change what regionForView() answers while the view stands
  // still, which viewChanged() would pass over.
  scheduleSharpRegion();
}

// Probes the display file, else a RAW file's thumbnail, else the HEIF file itself. A RAW file
// without a thumbnail waits for a later rebuild(). When the choice changes, as when a proxy
// arrives, the old size is cleared and the new file probed.
void ZoomableLocalFileImage::ensureImageMetricsResolved() {
  std::optional<std::string> probe = effectiveDisplayPath();
  if (!probe) probe = isRawImagePath(path_) ? thumbnailPath_ : std::optional(path_);
  if (!probe || probe->empty() || *probe == probedPath_) return;
  probedPath_ = *probe;
  pixelSize_.reset();
  tasks_.start(probeImagePixelSize(*probe), "Pixel size probe failed");
}

Task<void> ZoomableLocalFileImage::probeImagePixelSize(std::string probe) {
  auto size = co_await onWorker(Lane::io, [probe] { return readEncodedImagePixelSize(probe); });
  if (probe != probedPath_ || size == pixelSize_) co_return;
  pixelSize_ = size;
  rebuild();
}

Task<void> ZoomableLocalFileImage::loadThumbnail(std::string path) {
  // The first picture: the thumbnail at its own size, only that.
  Picture first = co_await services_.pictures.request(
      {.path = path, .thumbnail = true, .priority = Priority::visible, .stop = requests_.stopToken()});
  // Owned by this view and dropped with its path: both still here.
  if (first.from != Picture::From::thumbnail || first.file == thumbnailPath_) co_return;
  thumbnailPath_ = std::move(first.file);
  if (first.surface) thumbnail_ = std::move(first.surface);
  rebuild();
}

Task<void> ZoomableLocalFileImage::loadDisplayPath(std::string path) {
  auto answer = co_await services_.pictures.displayFile(path, requests_.stopToken());
  // The first answer goes through even when it is empty and so equal to displayPath_:
  // displayResolved_ must turn true before rebuild() can show the failure view.
  if (displayResolved_ && answer == displayPath_) co_return;
  displayPath_ = std::move(answer);
  displayResolved_ = true;
  rebuild();
}

void ZoomableLocalFileImage::decodePicture(const std::string& path, DecodeBox box) {
  // For example 2048|1700|/a/b.jpg. The path comes last because it may hold a bar itself; the text
  // before the first bar is then still the width.
  const std::string request = std::to_string(box.width) + "|" + std::to_string(page_.modifiedTime) + "|" + path;
  if (request == pictureDecoding_) return;
  // The same file at a new modification time was rewritten: what the cache
  // holds under its path is the old picture.
  const std::string tail = "|" + path;
  // The request is known to differ from the last one, so with path and width unchanged it is the
  // modification time that moved.
  const bool rewritten = pictureDecoding_.ends_with(tail) &&
                         pictureDecoding_.substr(0, pictureDecoding_.find('|')) == std::to_string(box.width);
  pictureDecoding_ = request;
  pictureFailed_ = false;
  if (auto ready = rewritten ? DecodedImageCache::Surface{} : services_.pictures.peek(path, box)) {
    picture_ = ready;
    pictureLoad_ = {};
    return;
  }
  pictureLoad_ = loadPicture(path, box, request);
  pictureLoad_.start();
}

Task<void> ZoomableLocalFileImage::loadPicture(std::string path, DecodeBox box, std::string request) {
  auto surface = co_await services_.pictures.decode(std::move(path), box, Priority::visible, requests_.stopToken());
  if (request != pictureDecoding_) co_return;
  if (!surface) {
    pictureFailed_ = true;
  } else {
    picture_ = std::move(surface);
    if (animations::enabled()) fadeStart_ = Clock::now();
  }
  // Reaches decodePicture() with the same request, which returns at once, so this load is not
  // replaced while it still runs.
  rebuild();
}

void ZoomableLocalFileImage::drawContent(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  if (page_.placeholder != nullptr) {
    page_.placeholder->paint(cr, width, height);
  } else {
    MediaViewerPlaceholder::paint(cr, width, height);
  }
  if (thumbnail_) paintPicture(cr, thumbnail_, width, height, 1, PictureFit::contain, Cairo::FILTER_FAST);
  if (picture_ && !pictureFailed_) {
    double opacity = 1;
    if (fadeStart_) {
      const double t = std::chrono::duration<double>(Clock::now() - *fadeStart_) / kViewerFade;
      opacity = curves::easeOutCubic.transform(std::clamp(t, 0.0, 1.0));
      // Drawing starts the tick, one at a time. Each tick queues a redraw before it looks at the
      // clock, so the one that finds the fade over still gets a last frame at full opacity.
      // Returning false removes the callback, hence tick_ is cleared with it.
      if (t < 1 && !tick_) {
        tick_ = canvas_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
          canvas_.queue_draw();
          const bool going = fadeStart_ && Clock::now() - *fadeStart_ < kViewerFade;
          if (!going) tick_ = 0;
          return going;
        });
      }
    }
    paintPicture(cr, picture_, width, height, opacity, PictureFit::contain, Cairo::FILTER_GOOD);
    paintSharpRegion(cr, width, height);
  }
}

void ZoomableLocalFileImage::presentToCanvas() {
  std::optional<ViewerSize> pixels;
  if (pixelSize_) pixels = ViewerSize{static_cast<double>(pixelSize_->width), static_cast<double>(pixelSize_->height)};
  canvas_.setContent(page_.aspectRatio, pixels, path_ + "\n" + std::to_string(page_.modifiedTime),
                     Glib::path_get_basename(path_));
  canvas_.setCallbacks(page_.callbacks ? *page_.callbacks : ZoomSurfaceCallbacks{});
  canvas_.setCarryPredictor(page_.carryPredictor);
  canvas_.setCurrent(page_.layoutActive);
}

void ZoomableLocalFileImage::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  const DecodeBox before = displayBox_;
  updateDisplayBox(allocation.get_width(), allocation.get_height(), get_scale_factor());
  if (displayBox_ != before) rebuild();
}

// The display image is decoded at the page's size in device pixels (shrunk
// on load, so a large file is never decoded whole for it), within the
// viewer's decode limit; the box only grows, so a smaller page keeps the
// image it has.
void ZoomableLocalFileImage::updateDisplayBox(int width, int height, double scale) {
  if (width <= 1 || height <= 1) return;
  const double ratio = scale > 0 ? scale : 1;
  const int cap = viewerDecodeCap(page_.screenWidth, page_.screenHeight, page_.devicePixelRatio);
  const int boxWidth = std::min(roundUpToStep(width * ratio), cap);
  const int boxHeight = std::min(roundUpToStep(height * ratio), cap);
  // A 1000 by 700 page at scale 2 needs 2000 by 1400 and gets 2048 by 1536, if the cap allows it.
  // Narrowed to 800 it would need only 1792 by 1536, but the wider box stays.
  displayBox_ = {std::max(boxWidth, displayBox_.width), std::max(boxHeight, displayBox_.height)};
}

std::optional<SharpRegionRequest> ZoomableLocalFileImage::sharpRegion() const {
  if (!sharp_ || sharp_->key != sharpKey()) return std::nullopt;
  return sharp_->request;
}

bool ZoomableLocalFileImage::settled() const {
  return !canvas_.model().needsFrames() && !sharpTimer_.connected() && !sharpPending_;
}

std::string ZoomableLocalFileImage::sharpKey() const {
  const auto display = effectiveDisplayPath();
  return display ? *display + "\n" + std::to_string(page_.modifiedTime) : std::string();
}

void ZoomableLocalFileImage::viewChanged() {
  const auto& model = canvas_.model();
  const ViewState now{model.transform(), canvas_.get_allocated_width(), canvas_.get_allocated_height()};
  if (now == lastView_) return;
  lastView_ = now;
  const auto target = model.animationTarget();
  // While an animation's target stays the same from frame to frame, so does wanted: the pending
  // decode is kept and showSharpRegion() returns early.
  const auto wanted = regionForView(target.value_or(model.transform()));
  // A region for a view the user has already left is not worth finishing.
  if (sharpPending_ && sharpPending_ != wanted) {
    regions_.next();
    sharpPending_.reset();
  }
  if (target) {
    // Where a glide or a zoom animation ends is known as it starts: the
    // region for it decodes while it plays.
    sharpTimer_.disconnect();
    showSharpRegion(wanted);
    return;
  }
  scheduleSharpRegion();
}

void ZoomableLocalFileImage::scheduleSharpRegion() {
  // Starting over at each call makes this a rest period: events 16 ms apart keep pushing it back,
  // and it fires 60 ms after the last one.
  sharpTimer_.disconnect();
  sharpTimer_ = Glib::signal_timeout().connect(
      [this] {
        requestSharpRegion();
        return false;
      },
      kSharpRegionSettleMs);
}

void ZoomableLocalFileImage::dropSharpRegion() {
  regions_.next();
  sharpPending_.reset();
  sharp_.reset();
}

std::optional<SharpRegionRequest> ZoomableLocalFileImage::regionForView(
    const ZoomableMediaSurfaceTransform& transform) const {
  if (!effectiveDisplayPath() || !picture_ || pictureFailed_ || !pixelSize_) return std::nullopt;
  const ViewerSize page{static_cast<double>(canvas_.get_allocated_width()),
                        static_cast<double>(canvas_.get_allocated_height())};
  const ViewerSize pixels{static_cast<double>(pixelSize_->width), static_cast<double>(pixelSize_->height)};
  return sharpRegionFor(transform, page, containedContentRect(pixels, page), pixels, picture_->get_width(),
                        canvas_.get_scale_factor());
}

void ZoomableLocalFileImage::requestSharpRegion() {
  const auto& model = canvas_.model();
  const auto target = model.animationTarget();
  // Frames still to come without a known end (the pull-down) move the view
  // again.
  if (!target && model.needsFrames()) {
    scheduleSharpRegion();
    return;
  }
  showSharpRegion(regionForView(target.value_or(model.transform())));
}

void ZoomableLocalFileImage::showSharpRegion(const std::optional<SharpRegionRequest>& request) {
  if (!request) {
    // Back at a zoom the display image serves: its memory goes.
    if (sharp_ || sharpPending_) {
      dropSharpRegion();
      canvas_.queue_draw();
    }
    return;
  }
  const std::string key = sharpKey();
  if (sharpPending_ == request || (sharp_ && sharp_->key == key && sharp_->request == *request)) return;
  // sharp_ is left in place, so the old region stays on screen until the new one arrives. It is
  // placed by the picture's pixels, not by the view, and so still fits after a pan.
  regions_.next();
  sharpPending_ = request;
  tasks_.start(decodeSharpRegion(*effectiveDisplayPath(), *request, key), "Sharp region decode failed");
}

Task<void> ZoomableLocalFileImage::decodeSharpRegion(std::string path, SharpRegionRequest request, std::string key) {
  const Generation::Token generation = regions_.current();
  // Copied before the wait: a new probe can clear pixelSize_ while the worker decodes, and the
  // region must be placed by the size it was requested with.
  const ViewerSize pixels{static_cast<double>(pixelSize_->width), static_cast<double>(pixelSize_->height)};
  DecodedImageCache::Surface surface;
  try {
    surface = co_await onWorker(
        [path, request] { return decodeImageRegionSurface(path, request.source, request.width, request.height); },
        {.priority = Priority::visible, .stop = regions_.stopToken()});
  } catch (const Cancelled&) {
    // sharpPending_ is not cleared here: the code that moves regions_ on has already cleared it or
    // stored a newer request, which would be lost.
    co_return;
  }
  if (!regions_.isCurrent(generation) || key != sharpKey()) co_return;
  sharpPending_.reset();
  if (!surface) co_return;
  sharp_ = SharpRegion{std::move(surface), request, pixels, std::move(key)};
  canvas_.queue_draw();
}

// The region lies over the display image exactly where its pixels are.
void ZoomableLocalFileImage::paintSharpRegion(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  if (!sharp_ || sharp_->key != sharpKey()) return;
  const ViewerRect picture = containedContentRect(sharp_->pixelSize, {width, height});
  if (picture.empty()) return;
  // With a 6000 pixel wide file fitted into 1500 units this is 0.25. A region from x 2000, 1200
  // wide, then starts 500 units into the picture and covers 300. Decoded to 1200 pixels its scaleX
  // is 0.25, which a zoom of 4 turns into a unitX of 1.
  const double perPixel = picture.width / sharp_->pixelSize.width;
  const auto& source = sharp_->request.source;
  const double scaleX = source.width * perPixel / sharp_->surface->get_width();
  const double scaleY = source.height * perPixel / sharp_->surface->get_height();
  double x = picture.left + source.x * perPixel;
  double y = picture.top + source.y * perPixel;
  // At one region pixel per screen pixel the region is put on whole screen
  // pixels: half a pixel off, every detail would be blurred over two.
  double unitX = scaleX;
  double unitY = scaleY;
  cr->user_to_device_distance(unitX, unitY);
  if (std::abs(unitX - 1) < 0.01 && std::abs(unitY - 1) < 0.01) {
    cr->user_to_device(x, y);
    x = std::round(x);
    y = std::round(y);
    cr->device_to_user(x, y);
  }
  cr->save();
  cr->translate(x, y);
  cr->scale(scaleX, scaleY);
  cr->set_source(sharp_->surface, 0, 0);
  // set_source() wraps the surface in a new pattern and the filter belongs to that pattern, so it
  // can only be set afterwards.
  if (auto pattern = Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source())) {
    pattern->set_filter(Cairo::FILTER_GOOD);
  }
  cr->rectangle(0, 0, sharp_->surface->get_width(), sharp_->surface->get_height());
  cr->fill();
  cr->restore();
}

}  // namespace lumarex::ui
