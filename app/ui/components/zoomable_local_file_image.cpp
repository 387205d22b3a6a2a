/*
 * Loads and paints one image file, with rebuild as the meeting point: setters, finished path
 * lookups, size probes and decodes all lead back to it. It starts whatever has not been requested
 * for the current path, chooses between picture and failure view, and passes the result to the
 * zoom surface. Remembered request strings make repeated rebuilds cheap, and an answer is dropped
 * when it no longer matches the current path or request.
 */
#include "ui/components/zoomable_local_file_image.hpp"

#include <algorithm>

#include "common/library/file_extensions.hpp"
#include "common/thumbnails/cached_image_descriptor.hpp"
#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {
namespace {

using Clock = std::chrono::steady_clock;

// The viewer's waiting picture: white at 3 % to white at 1 %, diagonally.
void paintViewerPlaceholder(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
  gradient->add_color_stop_rgba(0, 1, 1, 1, 0.03);
  gradient->add_color_stop_rgba(1, 1, 1, 1, 0.01);
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->set_source(gradient);
  cr->fill();
  cr->restore();
}

}  // namespace

ZoomableLocalFileImage::ZoomableLocalFileImage(LocalImageViewServices services, ZoomableMediaSurface& surface,
                                               Gtk::Widget& failure, std::string path, Page page)
    : services_(services), surface_(surface), failure_(failure), page_(page) {
  set_name("zoomable-local-file-image");
  add(canvas_);
  add_overlay(failure_);
  // Keeps a show_all on a parent from revealing the failure view; only setFailing decides about
  // it.
  failure_.set_no_show_all(true);
  failure_.hide();
  // Connected ahead of the default handler, which the true returned by draw then stops from
  // running.
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &ZoomableLocalFileImage::draw), false);
  canvas_.show();
  path_ = std::move(path);
  rebuild();
}

ZoomableLocalFileImage::~ZoomableLocalFileImage() {
  // Coroutines still waiting hold tokens of this guard and test them before touching members.
  life_.revoke();
  if (tick_) canvas_.remove_tick_callback(tick_);
}

void ZoomableLocalFileImage::setPath(std::string path) {
  if (path != path_) {
    path_ = std::move(path);
    // Comes before rebuild, whose new requests take their stop tokens from requests_.
    requests_.next();
    thumbnailPath_.reset();
    displayPath_.reset();
    thumbnailRequestedFor_.clear();
    displayRequestedFor_.clear();
    displayResolved_ = false;
    probedPath_.clear();
    pixelSize_.reset();
    // Only the thumbnail is emptied here; picture_ keeps its surface until the next decode
    // replaces it.
    thumbnail_ = {};
    thumbnailDecoding_.clear();
    pictureDecoding_.clear();
    pictureFailed_ = false;
  }
  rebuild();
}

void ZoomableLocalFileImage::setPage(Page page) {
  page_ = page;
  rebuild();
}

// Files matched by the two checks have nothing to decode until a display path arrives, while
// others fall back to the file itself. An empty display path counts as none.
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
      // Noted before the request starts, so that a rebuild in the meantime does not send it again.
      displayRequestedFor_ = path_;
      spawn(loadDisplayPath(path_), "Display path request failed");
    }
    if (thumbnailRequestedFor_ != path_) {
      thumbnailRequestedFor_ = path_;
      spawn(loadThumbnail(path_), "Thumbnail request failed");
    }
    const auto display = effectiveDisplayPath();
    ensureImageMetricsResolved();
    // Without a display path this is a failure only once the lookup has answered; until then the
    // placeholder stands.
    if (!display && !thumbnailPath_ && displayResolved_) {
      setFailing(true);
    } else {
      if (thumbnailPath_) decode(thumbnail_, *thumbnailPath_, {}, false);
      if (display) {
        const int cap = viewerDecodeCap(page_.screenWidth, page_.screenHeight, page_.devicePixelRatio);
        decode(picture_, *display, {cap, cap}, true);
      }
      // A failed full picture brings up the failure view even if a thumbnail is available.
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
  canvas_.queue_draw();
}

// Measures the path that will be displayed. While there is none, a RAW file is measured through
// its thumbnail, if known, and others through the file itself. A later display path differs from
// probedPath_ and so triggers a new probe.
void ZoomableLocalFileImage::ensureImageMetricsResolved() {
  std::optional<std::string> probe = effectiveDisplayPath();
  if (!probe) probe = isRawImagePath(path_) ? thumbnailPath_ : std::optional(path_);
  if (!probe || probe->empty() || *probe == probedPath_) return;
  probedPath_ = *probe;
  pixelSize_.reset();
  spawn(probeImagePixelSize(*probe), "Pixel size probe failed");
}

Task<void> ZoomableLocalFileImage::probeImagePixelSize(std::string probe) {
  const LifeToken self = life_.token();
  auto size = co_await onWorker(Lane::io, [probe] { return readEncodedImagePixelSize(probe); });
  // The token is tested first because the object may have gone during the wait, and the other
  // conditions read its members. An unchanged size needs no rebuild.
  if (!self || probe != probedPath_ || size == pixelSize_) co_return;
  pixelSize_ = size;
  rebuild();
}

Task<void> ZoomableLocalFileImage::loadThumbnail(std::string path) {
  const LifeToken self = life_.token();
  auto answer = co_await services_.thumbnails.resolveThumbnailPath(path, requests_.stopToken());
  if (!self || path != path_ || answer == thumbnailPath_) co_return;
  thumbnailPath_ = std::move(answer);
  rebuild();
}

Task<void> ZoomableLocalFileImage::loadDisplayPath(std::string path) {
  const LifeToken self = life_.token();
  auto answer = co_await services_.thumbnails.resolveDisplayPath(path, requests_.stopToken());
  if (!self || path != path_) co_return;
  // The first answer always goes through, even when it equals the stored path, because
  // displayResolved_ turning true can change the outcome of rebuild.
  if (displayResolved_ && answer == displayPath_) co_return;
  displayPath_ = std::move(answer);
  displayResolved_ = true;
  rebuild();
}

// The previous picture stays on screen while the next one decodes.
void ZoomableLocalFileImage::decode(DecodedImageCache::Surface& into, const std::string& path, DecodeBox box,
                                    bool fade) {
  std::string& decoding = &into == &picture_ ? pictureDecoding_ : thumbnailDecoding_;
  // For a box 2048 wide the key reads "2048|" followed by the path. It stays in place after a
  // failure too, so the rebuild that follows does not request the same decode again.
  const std::string request = std::to_string(box.width) + "|" + path;
  if (request == decoding) return;
  decoding = request;
  if (&into == &picture_) pictureFailed_ = false;
  // A picture already in the cache is taken at once and starts no fade; the calling rebuild goes
  // on to queue the redraw.
  if (auto ready = services_.decodedImages.peek(path, box)) {
    into = ready;
    return;
  }
  services_.decodedImages.request({.path = path,
                                   .box = box,
                                   .priority = Priority::visible,
                                   .drop = requests_.stopToken(),
                                   .requester = life_.token()},
                                  [this, &into, &decoding, request, fade](DecodedImageCache::Surface surface) {
                                    // Another decode for the same slot has been requested since,
                                    // so this answer is out of date.
                                    if (request != decoding) return;
                                    if (!surface) {
                                      if (&into == &picture_) pictureFailed_ = true;
                                    } else {
                                      into = std::move(surface);
                                      if (fade && animations::enabled()) fadeStart_ = Clock::now();
                                    }
                                    rebuild();
                                  });
}

bool ZoomableLocalFileImage::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = canvas_.get_allocated_width();
  const double height = canvas_.get_allocated_height();
  paintViewerPlaceholder(cr, width, height);
  if (thumbnail_) paintPicture(cr, thumbnail_, width, height, 1, PictureFit::contain, Cairo::FILTER_FAST);
  // After a failed decode picture_ may still hold the previous surface, which must not be painted
  // for this file.
  if (picture_ && !pictureFailed_) {
    double opacity = 1;
    if (fadeStart_) {
      const double t = std::chrono::duration<double>(Clock::now() - *fadeStart_) / kViewerFade;
      opacity = curves::easeOutCubic.transform(std::clamp(t, 0.0, 1.0));
      // The first draw during a fade installs the tick, which keeps requesting frames until the
      // time is up and then clears its own id so that a later fade can install another.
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
  }
  return true;
}

}  // namespace lumarex::ui
