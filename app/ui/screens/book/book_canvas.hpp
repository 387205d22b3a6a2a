#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/book/book_model.hpp"
#include "screen_logic/book/book_photo_sources.hpp"
#include "ui/screens/book/book_page_painter.hpp"
#include "ui/screens/book/photo_book_state.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

class DecodedImageCache;

// What the book's look depends on besides its pages.
struct BookCanvasLook {
  bool automaticLayout = true;
  bool darkTone = false;
  double insetFactor = 1.0;
  BookInsets systemInsets;
  bool operator==(const BookCanvasLook&) const = default;
};

// The book itself, painted: the pages or spreads of the state, the spine,
// and the turning leaf drawn as a curl from its two faces. The faces are
// rendered by the page painter into images when a turn needs them, after
// the frame that first shows the turn (until then the leaf lies flat).
// Pictures are decoded through the shared decoded-image cache at the page's
// width; a page keeps its old picture until the new one arrives.
class BookCanvas : public Gtk::DrawingArea {
 public:
  // The share of the display's pixels the turning leaf is drawn at.
  static constexpr double kMovingResolution = 0.5;

  BookCanvas(PhotoBookState& state, DecodedImageCache& images, BookPhotoSources& sources, LocaleScope& scope,
             std::string title);
  ~BookCanvas() override;

  void setLook(const BookCanvasLook& look);
  const BookCanvasLook& look() const { return look_; }
  BookPalette palette() const { return BookPalette::forTone(look_.darkTone); }

  // Lays the book out for a view of this size (also done on allocation).
  void layoutFor(double width, double height);
  BookInsets insets() const;
  int decodeWidth() const;
  int scale() const;

  // Both faces of the current turn are rendered.
  bool facesReady() const;
  // The picture of a page is decoded (or has failed).
  bool pictureSettled(int page) const;
  // Forgets the faces of an ended turn.
  void releaseFaces();

  // Paints the whole book into `cr` at the current layout.
  void paintBook(const Cairo::RefPtr<Cairo::Context>& cr);
  // One face of the leaf as an image of the right page's size at the scale
  // factor: a page on a sheet (with spreads) or on paper, or blank paper.
  Cairo::RefPtr<Cairo::ImageSurface> renderFace(std::optional<int> page, bool leftSheet);
  // Renders both faces of the current turn now; false while a picture on
  // them is still loading and attempts remain.
  bool captureFaces(bool lastAttempt);

  // Emitted when the layout (size or spreads) changed.
  sigc::signal<void()>& signal_layout_changed() { return layoutChanged_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Picture {
    std::string key;
    Cairo::RefPtr<Cairo::ImageSurface> surface;
    bool failed = false;
    bool pending = false;
    Task<void> loading;
    // The caption's date and what it was written for.
    std::string date;
    std::string dateKey;
  };

  BookPageContent contentOf(int page);
  Picture& pictureFor(const AlbumMediaItem& item);
  void loadPicture(const AlbumMediaItem& item, std::string key);
  // Finds the page's displayable file and decodes it at the page's width;
  // destroyed with its page's entry, it stops.
  Task<void> load(std::string id, std::string path, int width);
  void paintPageOn(const Cairo::RefPtr<Cairo::Context>& cr, int page, const BookRect& rect, bool sheet, bool leftSheet);
  void scheduleCapture();
  void schedulePreload();
  void schedulePrepare();
  BookPageTexts texts() const;

  PhotoBookState& state_;
  DecodedImageCache& images_;
  BookPhotoSources& sources_;
  LocaleScope& scope_;
  std::string title_;
  BookCanvasLook look_;
  BookPagePainter painter_;
  std::map<std::string, Picture> pictures_;  // by item id
  Cairo::RefPtr<Cairo::ImageSurface> frontFace_;
  Cairo::RefPtr<Cairo::ImageSurface> backFace_;
  std::uint64_t facesSerial_ = 0;
  bool captureQueued_ = false;
  struct Preload {
    int page = -1;
    int width = 0;
    bool spreads = false;
    bool operator==(const Preload&) const = default;
  } lastPreload_;
  // The scale factor and font family the painter was prepared for.
  std::string preparedFor_;
  sigc::signal<void()> layoutChanged_;
  sigc::connection idle_;
  LifeGuard life_;
  // The pictures' own loads stop with it too.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
