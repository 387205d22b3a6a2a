#pragma once

#include <cairo.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstddef>
#include <vector>

namespace lumarex::ui {

// The viewer placeholder drawn once and copied after. Its gradient is
// computed for every pixel, several milliseconds on a full-screen page, and
// at each slideshow fade both pages are drawn into pictures; a copy costs a
// fraction of that and gives the same pixels. One painting per kind of
// surface (the window's, the pictures'), drawn again when the page's size
// or the surface's scale changes. Owned by the viewer and shared by its
// pages, which all have the viewer's size.
class MediaViewerPlaceholderPainting {
 public:
  // As MediaViewerPlaceholder::paint. Drawn directly where a copy would not
  // land on whole pixels (a zoomed or fractionally moved page).
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);

  // How often the gradient was drawn into a painting.
  std::size_t paintingsDrawn() const { return paintingsDrawn_; }

 private:
  struct Painting {
    cairo_surface_type_t type = CAIRO_SURFACE_TYPE_IMAGE;
    int width = 0;
    int height = 0;
    double scaleX = 1;
    double scaleY = 1;
    Cairo::RefPtr<Cairo::Surface> surface;
  };

  const Painting* paintingFor(const Cairo::RefPtr<Cairo::Surface>& target, int width, int height);

  std::vector<Painting> paintings_;
  std::size_t paintingsDrawn_ = 0;
};

}  // namespace lumarex::ui
