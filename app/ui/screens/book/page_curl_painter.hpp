#pragma once

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include "screen_logic/book/page_curl_mesh.hpp"

namespace lumarex::ui {

// Draws the turning leaf from its two face pictures: every cell of the curl
// mesh is a pair of triangles, each filled with the face through the affine
// map from its texture triangle to its screen triangle and darkened by its
// corners' shades, the front batch and then the back one. The triangles of
// a batch are drawn into a layer of the target's pixels and put on the page
// in one go; triangles that share an edge split its pixels, and the batch's
// outline is grown by half a pixel and antialiased.
class PageCurlPainter {
 public:
  // `front` and `back` hold the faces at any pixel density; the geometry is
  // in the context's units.
  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::ImageSurface>& front,
                    const Cairo::RefPtr<Cairo::ImageSurface>& back, const CurlGeometry& geometry);

  // The same drawn at `resolution` (0..1) of the context's pixels into a
  // layer of its own and scaled up: cheaper while the leaf moves. The layer
  // covers the spread (spine x plus page width wide, page height high).
  static void paintAt(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::ImageSurface>& front,
                      const Cairo::RefPtr<Cairo::ImageSurface>& back, const CurlGeometry& geometry, double resolution);

  // The same from a mesh computed before (its texture spans in the faces'
  // pixels).
  static void paintMesh(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::ImageSurface>& front,
                        const Cairo::RefPtr<Cairo::ImageSurface>& back, const PageCurlMesh& mesh);
};

}  // namespace lumarex::ui
