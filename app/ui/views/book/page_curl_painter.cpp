#include "ui/views/book/page_curl_painter.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumarex::ui {

namespace {

// Each triangle is also stroked with its own texture, one pixel wide: the
// triangle grown by half a pixel on every side, so neighbours overlap.
constexpr double kGrowStroke = 1.0;

// The affine map taking the texture triangle `t` onto the screen triangle
// `s`; false when the texture triangle has no area.
bool textureToScreen(const CurlPoint* t, const CurlPoint* s, cairo_matrix_t& m) {
  const double tu1 = t[1].x - t[0].x, tv1 = t[1].y - t[0].y;
  const double tu2 = t[2].x - t[0].x, tv2 = t[2].y - t[0].y;
  const double det = tu1 * tv2 - tu2 * tv1;
  if (std::abs(det) < 1e-12) return false;
  const double sx1 = s[1].x - s[0].x, sy1 = s[1].y - s[0].y;
  const double sx2 = s[2].x - s[0].x, sy2 = s[2].y - s[0].y;
  // Solve [a c; b d] · [tu tv] = [sx sy] for both edges.
  const double a = (sx1 * tv2 - sx2 * tv1) / det;
  const double c = (sx2 * tu1 - sx1 * tu2) / det;
  const double b = (sy1 * tv2 - sy2 * tv1) / det;
  const double d = (sy2 * tu1 - sy1 * tu2) / det;
  cairo_matrix_init(&m, a, b, c, d, s[0].x - a * t[0].x - c * t[0].y, s[0].y - b * t[0].x - d * t[0].y);
  return true;
}

void paintTextures(cairo_t* cr, cairo_surface_t* face, const MeshBatch& batch, bool skipFlat) {
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(face);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_save(cr);
  cairo_set_source(cr, pattern);
  cairo_set_line_width(cr, kGrowStroke);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  for (std::size_t v = 0; v + 2 < batch.positions.size(); v += 3) {
    const CurlPoint* s = &batch.positions[v];
    if (skipFlat && batch.flat[v / 6]) continue;
    cairo_matrix_t toScreen;
    if (!textureToScreen(&batch.texture[v], s, toScreen)) continue;
    cairo_matrix_t toTexture = toScreen;
    if (cairo_matrix_invert(&toTexture) != CAIRO_STATUS_SUCCESS) continue;
    cairo_pattern_set_matrix(pattern, &toTexture);
    cairo_move_to(cr, s[0].x, s[0].y);
    cairo_line_to(cr, s[1].x, s[1].y);
    cairo_line_to(cr, s[2].x, s[2].y);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

// Darkens each triangle by its corners' shades: black at 1 − shade over an
// opaque face gives the face times the shade.
void paintShades(cairo_t* cr, const MeshBatch& batch) {
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  int patches = 0;
  for (std::size_t v = 0; v + 2 < batch.positions.size(); v += 3) {
    if (batch.shades[v] == 1 && batch.shades[v + 1] == 1 && batch.shades[v + 2] == 1) continue;
    const CurlPoint* s = &batch.positions[v];
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, s[0].x, s[0].y);
    cairo_mesh_pattern_line_to(mesh, s[1].x, s[1].y);
    cairo_mesh_pattern_line_to(mesh, s[2].x, s[2].y);
    for (unsigned corner = 0; corner < 3; ++corner)
      cairo_mesh_pattern_set_corner_color_rgba(mesh, corner, 0, 0, 0, 1 - batch.shades[v + corner]);
    cairo_mesh_pattern_end_patch(mesh);
    ++patches;
  }
  if (patches > 0) {
    cairo_set_source(cr, mesh);
    cairo_paint(cr);
  }
  cairo_pattern_destroy(mesh);
}

// The flat cells of a batch (in place on the front, turned over past the roll
// on the back) all share one map: one clip of their union and one paint.
void paintFlat(cairo_t* cr, cairo_surface_t* face, const MeshBatch& batch) {
  const CurlPoint* first = nullptr;
  cairo_new_path(cr);
  for (std::size_t v = 0; v + 5 < batch.positions.size(); v += 6) {
    if (!batch.flat[v / 6]) continue;
    if (!first) first = &batch.positions[v];
    // top-left, top-right, bottom-left, _, bottom-right
    const CurlPoint& tl = batch.positions[v];
    const CurlPoint& tr = batch.positions[v + 1];
    const CurlPoint& bl = batch.positions[v + 2];
    const CurlPoint& br = batch.positions[v + 4];
    cairo_move_to(cr, tl.x, tl.y);
    cairo_line_to(cr, tr.x, tr.y);
    cairo_line_to(cr, br.x, br.y);
    cairo_line_to(cr, bl.x, bl.y);
    cairo_close_path(cr);
  }
  if (!first) return;
  const std::size_t v = static_cast<std::size_t>(first - batch.positions.data());
  cairo_matrix_t toScreen;
  if (!textureToScreen(&batch.texture[v], &batch.positions[v], toScreen)) {
    cairo_new_path(cr);
    return;
  }
  cairo_matrix_t toTexture = toScreen;
  if (cairo_matrix_invert(&toTexture) != CAIRO_STATUS_SUCCESS) {
    cairo_new_path(cr);
    return;
  }
  cairo_save(cr);
  cairo_clip(cr);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(face);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_matrix(pattern, &toTexture);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
}

}  // namespace

void PageCurlPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::ImageSurface>& front,
                            const Cairo::RefPtr<Cairo::ImageSurface>& back, const CurlGeometry& geometry) {
  if (!front || !back) return;
  paintMesh(cr, front, back, PageCurlMesh::compute(geometry, front->get_width(), front->get_height()));
}

void PageCurlPainter::paintAt(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::ImageSurface>& front,
                              const Cairo::RefPtr<Cairo::ImageSurface>& back, const CurlGeometry& geometry,
                              double resolution) {
  if (resolution >= 1) {
    paint(cr, front, back, geometry);
    return;
  }
  if (!front || !back || resolution <= 0) return;
  // The context's own pixel density, so the layer is a share of real pixels.
  double sx = 1, sy = 1;
  cr->user_to_device_distance(sx, sy);
  const double density = std::max(std::abs(sx), 1.0) * resolution;
  const double width = geometry.spineX + geometry.width;
  auto layer = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, int(std::ceil(width * density))),
                                           std::max(1, int(std::ceil(geometry.height * density))));
  auto lc = Cairo::Context::create(layer);
  lc->scale(density, density);
  paint(lc, front, back, geometry);
  layer->flush();
  cr->save();
  cr->scale(1 / density, 1 / density);
  auto pattern = Cairo::SurfacePattern::create(layer);
  pattern->set_filter(Cairo::FILTER_BILINEAR);
  cr->set_source(pattern);
  cr->paint();
  cr->restore();
}

void PageCurlPainter::paintMesh(const Cairo::RefPtr<Cairo::Context>& cr,
                                const Cairo::RefPtr<Cairo::ImageSurface>& front,
                                const Cairo::RefPtr<Cairo::ImageSurface>& back, const PageCurlMesh& mesh) {
  if (!front || !back) return;
  cairo_t* c = cr->cobj();
  cairo_save(c);
  if (!mesh.front.empty()) {
    paintFlat(c, front->cobj(), mesh.front);
    paintTextures(c, front->cobj(), mesh.front, true);
    paintShades(c, mesh.front);
  }
  if (!mesh.back.empty()) {
    paintFlat(c, back->cobj(), mesh.back);
    paintTextures(c, back->cobj(), mesh.back, true);
    paintShades(c, mesh.back);
  }
  cairo_restore(c);
}

}  // namespace lumarex::ui
