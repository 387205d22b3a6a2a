/*
 * Paints the photo book from the shared state and starts picture loads as it paints. Painting asks
 * contentOf for a page, which goes through pictureFor and starts a load when the picture's key has
 * changed; the load writes into the page's entry in pictures_ and queues another draw. A page turn
 * first shows a flat leaf, then an idle callback renders two face images and a later draw bends
 * them into a curl. Those images belong to one leaf serial, and a new look or layout drops them.
 */
#include "ui/screens/book/book_canvas.hpp"

#include <glibmm/main.h>

#include <cmath>

#include "core/async.hpp"
#include "core/local_time.hpp"
#include "screen_logic/book/book_caption_date.hpp"
#include "ui/screens/book/page_curl_painter.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

BookCanvas::BookCanvas(PhotoBookState& state, DecodedImageCache& images, BookPhotoSources& sources, LocaleScope& scope,
                       std::string title)
    : state_(state),
      images_(images),
      sources_(sources),
      scope_(scope),
      title_(std::move(title)),
      painter_(BookPalette::forTone(false)) {
  // The painter was built with forTone(false) to match the default darkTone of look_; setLook
  // skips an equal look, so the two have to agree from the start.
  set_name("photo-book-canvas");
  set_can_focus(false);
  scope_.signal_changed().connect(sigc::mem_fun(*this, &BookCanvas::queue_draw));
}

BookCanvas::~BookCanvas() {
  // The preload and prepare callbacks are not kept as connections, so the revoked token is what
  // makes them return early; the capture callback is also disconnected.
  life_.revoke();
  idle_.disconnect();
}

void BookCanvas::setLook(const BookCanvasLook& look) {
  if (look == look_) return;
  const bool relayout = look.automaticLayout != look_.automaticLayout || look.insetFactor != look_.insetFactor ||
                        look.systemInsets != look_.systemInsets;
  // Stored before the calls below, because palette() and layoutFor() read look_.
  look_ = look;
  painter_.setPalette(palette());
  if (relayout) layoutFor(state_.book().viewWidth(), state_.book().viewHeight());
  releaseFaces();
  queue_draw();
}

void BookCanvas::layoutFor(double width, double height) {
  BookModel& book = state_.book();
  const bool spreads = book.spreads();
  // Taken before layout() overwrites them, so that an allocation repeating the same size keeps the
  // faces and emits nothing.
  const double oldWidth = book.viewWidth(), oldHeight = book.viewHeight();
  book.layout(width, height, look_.automaticLayout);
  if (spreads != book.spreads() || oldWidth != book.viewWidth() || oldHeight != book.viewHeight()) {
    releaseFaces();
    layoutChanged_.emit();
  }
}

void BookCanvas::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  layoutFor(allocation.get_width(), allocation.get_height());
}

int BookCanvas::scale() const {
  return std::max(1, get_scale_factor());
}

BookInsets BookCanvas::insets() const {
  const BookModel& book = state_.book();
  return bookPageInsets(look_.systemInsets, book.viewHeight(), book.pageWidth(), look_.insetFactor);
}

int BookCanvas::decodeWidth() const {
  return bookDecodeWidth(state_.book().pageWidth(), insets(), scale());
}

// The serial ties the images to the leaf they were rendered for: faces left over from an earlier
// turn do not count for the next one.
bool BookCanvas::facesReady() const {
  return frontFace_ && backFace_ && facesSerial_ == state_.motion().leafSerial() && state_.motion().turn();
}

bool BookCanvas::pictureSettled(int page) const {
  const AlbumMediaItem* item = state_.pageAt(page);
  // A page without an item has nothing to wait for. A page still showing its old surface while a
  // new load is pending counts as unsettled.
  if (!item) return true;
  auto it = pictures_.find(item->id);
  return it != pictures_.end() && !it->second.pending && (it->second.surface || it->second.failed);
}

void BookCanvas::releaseFaces() {
  frontFace_.clear();
  backFace_.clear();
}

BookPageTexts BookCanvas::texts() const {
  const AppLocalizations& text = catalogueOf(scope_);
  BookPageTexts out{text.photoBookViewAction(), text.mediaLoadFailedTitle()};
  const auto family = get_style_context()->get_font().get_family();
  if (!family.empty()) out.fontFamily = family;
  return out;
}

BookCanvas::Picture& BookCanvas::pictureFor(const AlbumMediaItem& item) {
  const int width = decodeWidth();
  // A file rewritten under the same path gets a new key through its modification time, and so does
  // a decode width going from 800 to 1200.
  std::string key =
      item.path + "|" + std::to_string(item.modifiedAt.time_since_epoch().count()) + "|" + std::to_string(width);
  Picture& picture = pictures_[item.id];
  if (picture.key != key) loadPicture(item, std::move(key));
  return picture;
}

void BookCanvas::loadPicture(const AlbumMediaItem& item, std::string key) {
  Picture& picture = pictures_[item.id];
  picture.key = std::move(key);
  // Set before start(), so that a load finishing inside that call can clear it. The old surface
  // stays for display, and replacing the task below ends an earlier load for this page.
  picture.pending = true;
  picture.loading = load(item.id, item.path, decodeWidth());
  picture.loading.start();
}

Task<void> BookCanvas::load(std::string id, std::string path, int width) {
  std::optional<BookPhotoSource> source = sources_.ifReady(width, path);
  if (!source) source = co_await sources_.resolve(width, std::move(path));
  // The task goes with its page's entry, which goes with this canvas.
  Picture& picture = pictures_[id];
  if (!source) {
    // The old surface goes as well, and since the key stays, the page is not tried again until its
    // key changes.
    picture.failed = true;
    picture.pending = false;
    picture.surface.clear();
    queue_draw();
    co_return;
  }
  const DecodeBox box{source->decodeWidth, 0};
  // A picture decoded before shows at once; the decode below still checks
  // that the file has not changed since.
  if (auto known = images_.peek(source->path, box)) {
    picture.surface = known;
    picture.failed = false;
  }
  auto surface = co_await images_.decode(
      {.path = source->path, .box = box, .priority = Priority::visible, .drop = tasks_.stopToken()});
  Picture& decoded = pictures_[id];
  decoded.pending = false;
  // Read before the move on the next line, which may empty the pointer. A null result also
  // replaces a surface shown from the cache.
  decoded.failed = !surface;
  decoded.surface = std::move(surface);
  queue_draw();
}

BookPageContent BookCanvas::contentOf(int page) {
  BookPageContent content;
  content.pageNumber = state_.book().pageNumber(page);
  const AlbumMediaItem* item = state_.pageAt(page);
  if (!item) {
    // Page -1, for example, is the title page; another page without an item stays empty paper.
    content.kind = page < 0 ? BookPageContent::Kind::title : BookPageContent::Kind::empty;
    content.title = title_;
    return content;
  }
  content.kind = BookPageContent::Kind::picture;
  Picture& picture = pictureFor(*item);
  content.picture = picture.surface;
  content.failed = picture.failed && !picture.pending;
  const auto moment = item->takenAt.value_or(item->modifiedAt);
  const std::string dateKey = scope_.locale() + "|" + std::to_string(moment.time_since_epoch().count());
  if (picture.dateKey != dateKey) {
    picture.dateKey = dateKey;
    picture.date = bookCaptionDate(scope_.locale(), localtime::toLocal(moment));
  }
  content.date = picture.date;
  return content;
}

void BookCanvas::paintPageOn(const Cairo::RefPtr<Cairo::Context>& cr, int page, const BookRect& rect, bool sheet,
                             bool leftSheet) {
  if (sheet)
    painter_.paintSheet(cr, rect, leftSheet);
  else
    painter_.paintPaper(cr, rect);
  painter_.paintPage(cr, rect, insets(), contentOf(page), texts());
}

Cairo::RefPtr<Cairo::ImageSurface> BookCanvas::renderFace(std::optional<int> page, bool leftSheet) {
  const BookRect right = state_.book().rightRect();
  const int s = scale();
  // Sized in device pixels and rounded up, so that no fraction is cut off: a page 400.3 wide at
  // scale 2 gives 801. An empty page still gets one pixel.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, int(std::ceil(right.width * s))),
                                             std::max(1, int(std::ceil(right.height * s))));
  auto cr = Cairo::Context::create(surface);
  cr->scale(s, s);
  const BookRect rect{0, 0, right.width, right.height};
  const bool spreads = state_.book().spreads();
  if (!page) {
    painter_.paintPaper(cr, rect);
  } else {
    paintPageOn(cr, *page, rect, spreads, leftSheet);
  }
  surface->flush();
  return surface;
}

bool BookCanvas::captureFaces(bool lastAttempt) {
  const auto& turn = state_.motion().turn();
  if (!turn) return false;
  const LeafFacePages faces = state_.book().leafFaces(turn->direction);
  const bool spreads = state_.book().spreads();
  // Start the pictures of both faces loading, and wait for them while
  // attempts remain.
  contentOf(faces.front);
  if (faces.back) contentOf(*faces.back);
  const bool settled = pictureSettled(faces.front) && (!faces.back || pictureSettled(*faces.back));
  // On the last attempt an unsettled picture no longer holds the turn back; its face is rendered
  // with whatever is there.
  if (!settled && !lastAttempt) return false;
  frontFace_ = renderFace(faces.front, false);
  // The back lands on the left page, hence the left sheet; without spreads it is blank paper even
  // if there is a back page.
  backFace_ = renderFace(spreads ? faces.back : std::nullopt, true);
  facesSerial_ = state_.motion().leafSerial();
  return true;
}

void BookCanvas::scheduleCapture() {
  // Tested before takeCaptureAttempt(), so repeated draws while a callback waits do not use up
  // attempts.
  if (captureQueued_) return;
  if (!state_.motion().takeCaptureAttempt()) return;
  captureQueued_ = true;
  const LifeToken alive = life_.token();
  idle_ = Glib::signal_idle().connect(
      [this, alive] {
        if (!alive) return false;
        // Cleared before the early return, so a later draw can queue a new capture. When
        // captureFaces() returns false for a missing picture, the draw queued below comes back
        // through paintBook and asks for another attempt.
        captureQueued_ = false;
        if (!state_.motion().turn() || facesReady()) return false;
        const bool last = state_.motion().captureAttempts() >= PageTurnMotion::kMaxCaptureAttempts;
        captureFaces(last);
        queue_draw();
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

void BookCanvas::schedulePreload() {
  const Preload now{state_.book().pageIndex(), decodeWidth(), state_.book().spreads()};
  if (now.width <= 0 || now == lastPreload_) return;
  lastPreload_ = now;
  const LifeToken alive = life_.token();
  Glib::signal_idle().connect_once([this, alive] {
    if (!alive) return;
    const int width = decodeWidth();
    for (int page : state_.book().neighbourPages()) {
      const AlbumMediaItem* item = state_.pageAt(page);
      if (!item) continue;
      // The coroutine takes its data as parameters and captures nothing: parameters live in its
      // own frame, while the lambda object is gone at the end of this loop step, possibly before
      // an await resumes.
      auto warm = [](BookCanvas* self, std::string path, int w) -> Task<void> {
        auto source = co_await self->sources_.resolve(w, std::move(path));
        if (!source) co_return;
        co_await self->images_.decode({.path = source->path,
                                       .box = DecodeBox{source->decodeWidth, 0},
                                       .priority = Priority::prefetch,
                                       .drop = self->tasks_.stopToken()});
      };
      tasks_.start(warm(this, item->path, width), "Book preload failed");
    }
  });
}

void BookCanvas::schedulePrepare() {
  BookPageTexts pageTexts = texts();
  std::string key = std::to_string(scale()) + "|" + pageTexts.fontFamily;
  if (key == preparedFor_) return;
  // Recorded before the callback runs, so frames drawn in between do not queue it again; a key
  // such as "2|Sans" changes with the scale or the font.
  preparedFor_ = std::move(key);
  // After the frame: the first turn's faces then find the fonts at the
  // faces' scale and the shadow built.
  const LifeToken alive = life_.token();
  Glib::signal_idle().connect_once(
      [this, alive, pageTexts] {
        if (alive) painter_.prepare(pageTexts, scale());
      },
      Glib::PRIORITY_LOW);
}

void BookCanvas::paintBook(const Cairo::RefPtr<Cairo::Context>& cr) {
  const BookModel& book = state_.book();
  const auto& turn = state_.motion().turn();
  std::optional<PageTurnDirection> turning;
  if (turn) turning = turn->direction;
  const auto [leftPage, rightPage] = book.shownPages(turning);
  const BookRect left = book.leftRect();
  const BookRect right = book.rightRect();

  painter_.paintPaper(cr, BookRect{0, 0, book.viewWidth(), book.viewHeight()});
  if (book.spreads()) {
    paintPageOn(cr, leftPage, left, true, true);
    paintPageOn(cr, rightPage, right, true, false);
    const Color gutter = painter_.palette().gutter;
    cr->save();
    cr->rectangle(left.width - 1, 0, 2, book.viewHeight());
    cr->set_source_rgba(gutter.red() / 255.0, gutter.green() / 255.0, gutter.blue() / 255.0, gutter.opacity());
    cr->fill();
    cr->restore();
  } else {
    paintPageOn(cr, leftPage, left, false, false);
  }
  if (!turn) return;

  if (facesReady()) {
    const double progress = std::clamp(turn->progress, 0.0, 1.0);
    // A backward turn runs the same curl in reverse: at progress 0.3 it is drawn at 0.7.
    const double p = turn->direction == PageTurnDirection::forward ? progress : 1 - progress;
    cr->save();
    cr->rectangle(0, 0, book.viewWidth(), book.viewHeight());
    cr->clip();
    // The leaf only exists while it moves: drawn at half resolution, which
    // keeps the curl within a frame's budget on Cairo's software path.
    PageCurlPainter::paintAt(cr, frontFace_, backFace_,
                             CurlGeometry{p, turn->anchorY, book.spreads() ? left.width : 0, right.width, right.height},
                             kMovingResolution);
    cr->restore();
    return;
  }
  // Until the faces are rendered the leaf lies flat where it starts.
  const LeafFacePages faces = book.leafFaces(turn->direction);
  // A forward leaf starts on the right, a backward one on the left. Without spreads there is no
  // left page, so a backward turn shows no leaf until the faces are ready.
  if (turn->direction == PageTurnDirection::forward)
    paintPageOn(cr, faces.front, right, book.spreads(), false);
  else if (book.spreads() && faces.back)
    paintPageOn(cr, *faces.back, left, true, true);
  scheduleCapture();
}

bool BookCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintBook(cr);
  schedulePreload();
  schedulePrepare();
  return true;
}

}  // namespace lumarex::ui
