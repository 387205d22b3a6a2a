#include "ui/screens/book/page_curl_painter.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace lumarex::ui {

namespace {

// A batch's triangles are drawn by hand into a layer of the device's pixels
// and the layer is put on the page in one composite: Cairo's own path per
// triangle (clip, transformed source, stroke) costs far more per triangle
// than the pixels inside it. Each pixel whose centre lies in a triangle
// takes the face sampled bilinearly (pixel centres, clamped at the face's
// edges, as Cairo's padded bilinear pattern does) through the triangle's
// affine map (several samples where the map packs many face pixels into
// one), times the shade interpolated between its corners. Edges that
// two triangles share split their pixels by the centre, so neighbours
// neither overlap nor leave a seam; edges on the batch's outline are grown
// by half a pixel (but where the page still lies in place) and
// antialiased by the pixel's coverage.

struct Vec {
  double x = 0;
  double y = 0;
};

// std::floor and std::ceil without a library call: the rasterizer rounds
// several numbers for each row of each triangle.
double floorOf(double value) {
  if (!(std::abs(value) < 1e15)) return std::floor(value);
  const auto whole = static_cast<double>(static_cast<std::int64_t>(value));
  return whole > value ? whole - 1 : whole;
}

double ceilOf(double value) {
  return -floorOf(-value);
}

// 16.16 fixed point, rounded.
std::int64_t toFixed(double value) {
  return static_cast<std::int64_t>(floorOf(value * 65536 + 0.5));
}

double cross(Vec a, Vec b, Vec p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The face's pixels, read-only.
struct Face {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::ptrdiff_t>(y) * stride + x]; }

  // Premultiplied ARGB at texture point (u, v), given as (u − 0.5, v − 0.5)
  // in 16.16 fixed point: bilinear between pixel centres with weights of
  // 1/256, clamped at the face's edges. Fixed point steps along a row
  // without a conversion per pixel.
  std::uint32_t sampleFixed(std::int64_t fu, std::int64_t fv) const {
    fu = std::clamp<std::int64_t>(fu, 0, static_cast<std::int64_t>(width - 1) << 16);
    fv = std::clamp<std::int64_t>(fv, 0, static_cast<std::int64_t>(height - 1) << 16);
    const int x0 = static_cast<int>(fu >> 16);
    const int y0 = static_cast<int>(fv >> 16);
    const int x1 = std::min(x0 + 1, width - 1);
    const int y1 = std::min(y0 + 1, height - 1);
    const auto wx = static_cast<std::uint32_t>(((fu & 0xFFFF) + 128) >> 8);
    const auto wy = static_cast<std::uint32_t>(((fv & 0xFFFF) + 128) >> 8);
    const std::uint32_t* top = pixels + static_cast<std::ptrdiff_t>(y0) * stride;
    const std::uint32_t* bottom = pixels + static_cast<std::ptrdiff_t>(y1) * stride;
    return lerp(lerp(top[x0], top[x1], wx), lerp(bottom[x0], bottom[x1], wx), wy);
  }

  // (fu, fv) lies in the face with both neighbours of its bilinear sample,
  // so no clamp is needed.
  bool inside(std::int64_t fu, std::int64_t fv) const {
    return fu >= 0 && fv >= 0 && fu < (static_cast<std::int64_t>(width - 1) << 16) &&
           fv < (static_cast<std::int64_t>(height - 1) << 16);
  }

  // sampleFixed at a point that is inside().
  std::uint32_t sampleInside(std::int64_t fu, std::int64_t fv) const {
    const auto x0 = static_cast<std::ptrdiff_t>(fu >> 16);
    const auto y0 = static_cast<std::ptrdiff_t>(fv >> 16);
    const auto wx = static_cast<std::uint32_t>(((fu & 0xFFFF) + 128) >> 8);
    const auto wy = static_cast<std::uint32_t>(((fv & 0xFFFF) + 128) >> 8);
    const std::uint32_t* top = pixels + y0 * stride + x0;
    const std::uint32_t* bottom = top + stride;
    return lerp(lerp(top[0], top[1], wx), lerp(bottom[0], bottom[1], wx), wy);
  }

  static std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    // Two channels at a time: red and blue, then alpha and green.
    const std::uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ag;
  }

  // The mean of `count` samples spread evenly along `offsets` (16.16 face
  // pixels from (fu, fv)) over one pixel's footprint: where a leaf seen
  // edge-on packs many face pixels into one, a single sample would alias.
  template <bool kClamped>
  std::uint32_t sampleFootprint(std::int64_t fu, std::int64_t fv, const std::int64_t* offsetsU,
                                const std::int64_t* offsetsV, int count) const {
    // Red and blue, then alpha and green, summed two at a time: eight
    // samples of 8 bits fit in each 16-bit lane.
    std::uint32_t rb = 0, ag = 0;
    for (int k = 0; k < count; ++k) {
      const std::uint32_t c =
          kClamped ? sampleFixed(fu + offsetsU[k], fv + offsetsV[k]) : sampleInside(fu + offsetsU[k], fv + offsetsV[k]);
      rb += c & 0x00FF00FFu;
      ag += (c >> 8) & 0x00FF00FFu;
    }
    const std::uint32_t half = static_cast<std::uint32_t>(count / 2);
    auto mean = [&](std::uint32_t lanes, int shift) {
      return ((((lanes >> shift) & 0xFFFFu) + half) / count) << shift;
    };
    return mean(rb, 0) | mean(rb, 16) | (mean(ag, 0) << 8) | (mean(ag, 16) << 8);
  }
};

// The layer drawn into: premultiplied ARGB in device pixels.
struct Layer {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels
};

// `colour` with its red, green and blue times `shade` and all four channels
// times `coverage` (both 0..256).
std::uint32_t scaled(std::uint32_t colour, std::uint32_t shade, std::uint32_t coverage) {
  std::uint32_t alpha = colour >> 24;
  std::uint32_t rb = (((colour & 0x00FF00FFu) * shade) >> 8) & 0x00FF00FFu;
  std::uint32_t g = (((colour & 0x0000FF00u) * shade) >> 8) & 0x0000FF00u;
  if (coverage < 256) {
    rb = ((rb * coverage) >> 8) & 0x00FF00FFu;
    g = ((g * coverage) >> 8) & 0x0000FF00u;
    alpha = (alpha * coverage) >> 8;
  }
  return (alpha << 24) | rb | g;
}

// `src` over `dst`, both premultiplied. The destination is scaled by
// 255 − src alpha in 255ths, rounded, so that an opaque destination stays
// opaque.
std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
  const std::uint32_t keep = 255 - (src >> 24);
  if (keep == 0) return src;
  auto times = [keep](std::uint32_t lanes) {
    const std::uint32_t t = (lanes & 0x00FF00FFu) * keep + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  return src + (times(dst) | (times(dst >> 8) << 8));
}

struct Triangle {
  std::array<Vec, 3> screen;   // layer pixels
  std::array<Vec, 3> texture;  // face pixels
  std::array<double, 3> shade;
  // Per edge (corner i to corner i + 1): on the batch's outline.
  std::array<bool, 3> outline{};
  // How far the outline is grown: half a pixel, none for a front cell
  // still lying in place, whose edges are the page's own (at the spine and
  // the page's border) and line up with the page beneath.
  double grow = 0.5;
};

void rasterize(const Triangle& t, const Face& face, Layer& layer) {
  std::array<Vec, 3> p = t.screen;
  std::array<Vec, 3> tex = t.texture;
  std::array<double, 3> shade = t.shade;
  std::array<bool, 3> outline = t.outline;
  double area = cross(p[0], p[1], p[2]);
  if (std::abs(area) < 1e-6) return;
  if (area < 0) {
    // Counter-clockwise in the layer's coordinates: swap corners 1 and 2;
    // the edges 0-1 and 2-0 trade places.
    std::swap(p[1], p[2]);
    std::swap(tex[1], tex[2]);
    std::swap(shade[1], shade[2]);
    std::swap(outline[0], outline[2]);
    area = -area;
  }
  // Signed distance to each edge, positive inside: d = a·x + b·y + c.
  struct Edge {
    double a, b, c;
    bool outline;
  };
  std::array<Edge, 3> edges{};
  bool grows = false;
  for (int i = 0; i < 3; ++i) {
    const Vec from = p[i];
    const Vec to = p[(i + 1) % 3];
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (length < 1e-9) return;
    edges[i] = Edge{-(to.y - from.y) / length, (to.x - from.x) / length,
                    ((to.y - from.y) * from.x - (to.x - from.x) * from.y) / length, outline[i]};
    grows = grows || outline[i];
  }
  // Barycentric weights as affine functions of the pixel centre, for the
  // texture point and the shade.
  auto weightOf = [&](int i) {
    const Vec a = p[(i + 1) % 3];
    const Vec b = p[(i + 2) % 3];
    // cross(a, b, (x, y)) / area
    return std::array<double, 3>{-(b.y - a.y) / area, (b.x - a.x) / area,
                                 ((b.y - a.y) * a.x - (b.x - a.x) * a.y) / area};
  };
  const std::array<std::array<double, 3>, 3> w{weightOf(0), weightOf(1), weightOf(2)};
  auto mix = [&](auto value) {
    std::array<double, 3> out{};
    for (int k = 0; k < 3; ++k) out[k] = w[0][k] * value(0) + w[1][k] * value(1) + w[2][k] * value(2);
    return out;
  };
  const auto u = mix([&](int i) { return tex[i].x; });
  const auto v = mix([&](int i) { return tex[i].y; });
  const auto s = mix([&](int i) { return shade[i]; });
  // How many face pixels one layer pixel spans, along its longer side.
  const double acrossX = std::hypot(u[0], v[0]);
  const double acrossY = std::hypot(u[1], v[1]);
  const double footprintU = acrossX >= acrossY ? u[0] : u[1];
  const double footprintV = acrossX >= acrossY ? v[0] : v[1];
  // Up to half again as many is still one sample, as Cairo's bilinear
  // pattern takes.
  const int samples = std::clamp(static_cast<int>(std::max(acrossX, acrossY) / 1.5) + 1, 1, 8);
  std::array<std::int64_t, 8> offsetsU{}, offsetsV{};
  for (int k = 0; k < samples; ++k) {
    const double t = (k + 0.5) / samples - 0.5;
    offsetsU[k] = toFixed(t * footprintU);
    offsetsV[k] = toFixed(t * footprintV);
  }

  // A pixel is covered from (0.5 + grow) outside an outline edge inwards.
  const double reach = 0.5 + t.grow;
  const double margin = grows ? reach : 0.0;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}) - margin)));
  const int x1 = std::min(layer.width - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}) + margin)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}) - margin)));
  const int y1 = std::min(layer.height - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}) + margin)));
  // Steps along a row, and how far the samples of one pixel reach.
  const std::int64_t stepU = toFixed(u[0]);
  const std::int64_t stepV = toFixed(v[0]);
  const std::int64_t stepLevel = toFixed(s[0] * 256);
  std::int64_t lowU = 0, highU = 0, lowV = 0, highV = 0;
  for (int k = 0; k < samples; ++k) {
    lowU = std::min(lowU, offsetsU[k]);
    highU = std::max(highU, offsetsU[k]);
    lowV = std::min(lowV, offsetsV[k]);
    highV = std::max(highV, offsetsV[k]);
  }
  // A hair of overlap on shared edges: a centre exactly on one is drawn
  // twice rather than not at all.
  constexpr double kShared = -1e-7;
  for (int y = y0; y <= y1; ++y) {
    const double cy = y + 0.5;
    // The run of pixels whose centres lie within every edge's bound: each
    // bound is linear along the row.
    double from = x0;
    double to = x1;
    bool empty = false;
    for (const Edge& e : edges) {
      const double bound = e.outline ? -reach : kShared;
      const double rest = e.b * cy + e.c;
      if (std::abs(e.a) < 1e-12) {
        empty = empty || rest < bound;
        continue;
      }
      const double x = (bound - rest) / e.a - 0.5;
      if (e.a > 0)
        from = std::max(from, ceilOf(x));
      else
        to = std::min(to, floorOf(x));
    }
    if (empty || from > to) continue;
    const int first = static_cast<int>(from);
    const int last = static_cast<int>(to);
    const double cx = first + 0.5;
    const double tu = u[0] * cx + u[1] * cy + u[2];
    const double tv = v[0] * cx + v[1] * cy + v[2];
    const double shadeHere = s[0] * cx + s[1] * cy + s[2];
    std::array<double, 3> distance{};
    for (int i = 0; i < 3; ++i) distance[i] = edges[i].a * cx + edges[i].b * cy + edges[i].c + reach;
    std::uint32_t* row = layer.pixels + static_cast<std::ptrdiff_t>(y) * layer.stride;
    std::int64_t fu = toFixed(tu - 0.5);
    std::int64_t fv = toFixed(tv - 0.5);
    // The shade in 256ths, 16.16.
    std::int64_t level = toFixed(shadeHere * 256);
    // A run splits into the pixels an outline edge covers in part (at its
    // ends) and those fully covered between; where the latter read the
    // face away from its edges they take the short loop, without clamps.
    int fullFrom = 0, fullTo = last - first;
    if (grows)
      for (int i = 0; i < 3; ++i) {
        if (!edges[i].outline) continue;
        // distance[i] + a × k ≥ 1 for pixel k of the run.
        const double a = edges[i].a;
        auto inRun = [&](double k) { return static_cast<int>(std::clamp(k, -1.0, double(last - first + 1))); };
        if (std::abs(a) < 1e-12) {
          if (distance[i] < 1) fullTo = -1;
        } else if (a > 0) {
          fullFrom = std::max(fullFrom, inRun(ceilOf((1 - distance[i]) / a)));
        } else {
          fullTo = std::min(fullTo, inRun(floorOf((1 - distance[i]) / a)));
        }
      }
    auto readsInside = [&](int k) {
      const std::int64_t pu = fu + stepU * k, pv = fv + stepV * k;
      return face.inside(pu + lowU, pv + lowV) && face.inside(pu + highU, pv + lowV) &&
             face.inside(pu + lowU, pv + highV) && face.inside(pu + highU, pv + highV);
    };
    if (fullFrom > fullTo || !readsInside(fullFrom) || !readsInside(fullTo)) {
      fullFrom = last - first + 1;
      fullTo = last - first;
    }
    for (int k = 0, x = first; x <= last; ++k, ++x) {
      if (k == fullFrom) {
        const int n = fullTo - fullFrom + 1;
        std::int64_t pu = fu, pv = fv, shadeLevel = level;
        for (int j = 0; j < n; ++j) {
          const auto shade = static_cast<std::uint32_t>(std::clamp<std::int64_t>((shadeLevel + 0x8000) >> 16, 0, 256));
          const std::uint32_t colour =
              samples == 1 ? face.sampleInside(pu, pv)
                           : face.sampleFootprint<false>(pu, pv, offsetsU.data(), offsetsV.data(), samples);
          row[x + j] = over(scaled(colour, shade, 256), row[x + j]);
          pu += stepU;
          pv += stepV;
          shadeLevel += stepLevel;
        }
        k += n;
        x += n;
        fu += stepU * n;
        fv += stepV * n;
        level += stepLevel * n;
        for (int i = 0; i < 3; ++i) distance[i] += edges[i].a * n;
        if (x > last) break;
      }
      std::uint32_t cover = 256;
      if (grows) {
        double coverage = 1;
        for (int i = 0; i < 3; ++i)
          if (edges[i].outline) coverage = std::min(coverage, distance[i]);
        cover = static_cast<std::uint32_t>(std::clamp(coverage, 0.0, 1.0) * 256 + 0.5);
        for (int i = 0; i < 3; ++i) distance[i] += edges[i].a;
      }
      if (cover != 0) {
        const auto shade = static_cast<std::uint32_t>(std::clamp<std::int64_t>((level + 0x8000) >> 16, 0, 256));
        const std::uint32_t colour =
            samples == 1 ? face.sampleFixed(fu, fv)
                         : face.sampleFootprint<true>(fu, fv, offsetsU.data(), offsetsV.data(), samples);
        row[x] = over(scaled(colour, shade, cover), row[x]);
      }
      fu += stepU;
      fv += stepV;
      level += stepLevel;
    }
  }
}

// Which edges of the batch's triangles no other triangle of the batch
// shares: the batch's outline.
std::vector<std::array<bool, 3>> outlineEdges(const MeshBatch& batch) {
  struct Edge {
    double ax, ay, bx, by;
    std::size_t index;  // 3 × triangle + corner
    auto key() const { return std::tie(ax, ay, bx, by); }
  };
  const std::size_t triangles = batch.positions.size() / 3;
  std::vector<Edge> edges;
  edges.reserve(3 * triangles);
  for (std::size_t t = 0; t < triangles; ++t)
    for (std::size_t i = 0; i < 3; ++i) {
      CurlPoint a = batch.positions[3 * t + i];
      CurlPoint b = batch.positions[3 * t + (i + 1) % 3];
      if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) std::swap(a, b);
      edges.push_back(Edge{a.x, a.y, b.x, b.y, 3 * t + i});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.key() < y.key(); });
  std::vector<std::array<bool, 3>> out(triangles);
  for (std::size_t from = 0; from < edges.size();) {
    std::size_t to = from + 1;
    while (to < edges.size() && edges[to].key() == edges[from].key()) ++to;
    if (to - from == 1) out[edges[from].index / 3][edges[from].index % 3] = true;
    from = to;
  }
  return out;
}

// The face's pixels, or none when the surface holds no ARGB image.
std::optional<Face> faceOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return std::nullopt;
  Face face{reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface)),
            cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
            cairo_image_surface_get_stride(surface) / 4};
  if (face.pixels == nullptr || face.width <= 0 || face.height <= 0) return std::nullopt;
  return face;
}

// Rasterizes one batch into `layer`, whose top-left pixel is the device
// pixel `origin`.
void drawBatch(const MeshBatch& batch, const std::vector<Vec>& screen, const Face& face, Vec origin, Layer& layer) {
  const auto outline = outlineEdges(batch);
  for (std::size_t t = 0; t < outline.size(); ++t) {
    Triangle triangle;
    for (int i = 0; i < 3; ++i) {
      const std::size_t v = 3 * t + i;
      triangle.screen[i] = Vec{screen[v].x - origin.x, screen[v].y - origin.y};
      triangle.texture[i] = Vec{batch.texture[v].x, batch.texture[v].y};
      triangle.shade[i] = batch.shades[v];
    }
    triangle.outline = outline[t];
    triangle.grow = batch.flat[t / 2] && !batch.mirrored ? 0.0 : 0.5;
    rasterize(triangle, face, layer);
  }
}

// The clip as one rectangle of whole pixels of `target` (in its own
// pixels), when it is one; an empty rectangle when everything is clipped.
std::optional<std::array<int, 4>> pixelClip(cairo_t* cr, cairo_surface_t* target, double scaleX, double scaleY,
                                            double offsetX, double offsetY) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  std::optional<std::array<int, 4>> out;
  if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 0) {
    out = std::array<int, 4>{0, 0, 0, 0};
  } else if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1) {
    const cairo_rectangle_t r = list->rectangles[0];
    double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const double edges[4] = {std::min(x0, x1) * scaleX + offsetX, std::min(y0, y1) * scaleY + offsetY,
                             std::max(x0, x1) * scaleX + offsetX, std::max(y0, y1) * scaleY + offsetY};
    std::array<int, 4> whole{};
    bool aligned = true;
    for (int i = 0; i < 4; ++i) {
      const double rounded = std::round(edges[i]);
      aligned = aligned && std::abs(rounded - edges[i]) < 1e-6;
      whole[i] = static_cast<int>(rounded);
    }
    if (aligned) {
      whole[0] = std::max(whole[0], 0);
      whole[1] = std::max(whole[1], 0);
      whole[2] = std::min(whole[2], cairo_image_surface_get_width(target));
      whole[3] = std::min(whole[3], cairo_image_surface_get_height(target));
      out = whole;
    }
  }
  cairo_rectangle_list_destroy(list);
  return out;
}

// Draws the front batch and then the back one. Into an image target under
// a clip of whole pixels the triangles go straight onto its pixels; else
// into one layer over their bounds (within the clip), put on the page in
// one composite.
void paintBatches(cairo_t* cr, cairo_surface_t* frontSurface, cairo_surface_t* backSurface, const PageCurlMesh& mesh) {
  struct Part {
    const MeshBatch* batch;
    std::optional<Face> face;
    std::vector<Vec> screen;
  };
  std::array<Part, 2> parts{Part{&mesh.front, faceOf(frontSurface), {}}, Part{&mesh.back, faceOf(backSurface), {}}};

  // User space to the target's pixels: the transformation, then the
  // surface's own scale (a HiDPI window's).
  cairo_surface_t* target = cairo_get_group_target(cr);
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  auto toPixels = [&](CurlPoint point) {
    double x = point.x, y = point.y;
    cairo_user_to_device(cr, &x, &y);
    return Vec{x * scaleX, y * scaleY};
  };
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (Part& part : parts) {
    if (part.batch->empty() || !part.face) continue;
    part.screen.resize(part.batch->positions.size());
    for (std::size_t i = 0; i < part.screen.size(); ++i) {
      const Vec p = toPixels(part.batch->positions[i]);
      part.screen[i] = p;
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  }
  if (!(right > left) || !(bottom > top)) return;

  const cairo_format_t format = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE
                                    ? cairo_image_surface_get_format(target)
                                    : CAIRO_FORMAT_INVALID;
  if ((format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) &&
      cairo_get_operator(cr) == CAIRO_OPERATOR_OVER) {
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    if (const auto clip = pixelClip(cr, target, scaleX, scaleY, offsetX, offsetY)) {
      const auto [x0, y0, x1, y1] = *clip;
      if (x1 <= x0 || y1 <= y0) return;
      cairo_surface_flush(target);
      const int stride = cairo_image_surface_get_stride(target) / 4;
      Layer layer{reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target)) +
                      static_cast<std::ptrdiff_t>(y0) * stride + x0,
                  x1 - x0, y1 - y0, stride};
      if (layer.pixels == nullptr) return;
      const Vec origin{x0 - offsetX, y0 - offsetY};
      for (const Part& part : parts)
        if (!part.screen.empty()) drawBatch(*part.batch, part.screen, *part.face, origin, layer);
      cairo_surface_mark_dirty(target);
      return;
    }
  }

  // Only what the clip lets through is drawn.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  {
    double clipLeft = HUGE_VAL, clipTop = HUGE_VAL, clipRight = -HUGE_VAL, clipBottom = -HUGE_VAL;
    for (const CurlPoint corner :
         {CurlPoint{cx0, cy0}, CurlPoint{cx1, cy0}, CurlPoint{cx0, cy1}, CurlPoint{cx1, cy1}}) {
      const Vec c = toPixels(corner);
      clipLeft = std::min(clipLeft, c.x);
      clipRight = std::max(clipRight, c.x);
      clipTop = std::min(clipTop, c.y);
      clipBottom = std::max(clipBottom, c.y);
    }
    left = std::max(left, clipLeft);
    top = std::max(top, clipTop);
    right = std::min(right, clipRight);
    bottom = std::min(bottom, clipBottom);
  }
  if (!(right > left) || !(bottom > top)) return;
  const int originX = static_cast<int>(std::floor(left)) - 2;
  const int originY = static_cast<int>(std::floor(top)) - 2;
  const int width = static_cast<int>(std::ceil(right)) + 2 - originX;
  const int height = static_cast<int>(std::ceil(bottom)) + 2 - originY;
  if (width <= 0 || height <= 0 || static_cast<double>(width) * height > 1e8) return;

  cairo_surface_t* layerSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(layerSurface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(layerSurface);
    return;
  }
  Layer layer{reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(layerSurface)), width, height,
              cairo_image_surface_get_stride(layerSurface) / 4};
  for (const Part& part : parts)
    if (!part.screen.empty())
      drawBatch(*part.batch, part.screen, *part.face, Vec{double(originX), double(originY)}, layer);
  cairo_surface_mark_dirty(layerSurface);

  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_scale(cr, 1 / scaleX, 1 / scaleY);
  cairo_set_source_surface(cr, layerSurface, originX, originY);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(layerSurface);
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
  const PageCurlMesh mesh = PageCurlMesh::compute(geometry, front->get_width(), front->get_height());
  // The layer covers the leaf's bounds within the spread (spine x plus page
  // width wide, page height high), on the grid of layer pixels that starts
  // at the spread's corner, with two clear pixels around.
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (const CurlVertex& vertex : mesh.vertices) {
    left = std::min(left, vertex.position.x);
    right = std::max(right, vertex.position.x);
    top = std::min(top, vertex.position.y);
    bottom = std::max(bottom, vertex.position.y);
  }
  const int columns = std::max(1, int(std::ceil((geometry.spineX + geometry.width) * density)));
  const int rows = std::max(1, int(std::ceil(geometry.height * density)));
  const int x0 = std::clamp(int(std::floor(left * density)) - 2, 0, columns);
  const int y0 = std::clamp(int(std::floor(top * density)) - 2, 0, rows);
  const int x1 = std::clamp(int(std::ceil(right * density)) + 2, 0, columns);
  const int y1 = std::clamp(int(std::ceil(bottom * density)) + 2, 0, rows);
  if (x1 <= x0 || y1 <= y0) return;
  auto layer = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, x1 - x0, y1 - y0);
  auto lc = Cairo::Context::create(layer);
  lc->translate(-x0, -y0);
  lc->scale(density, density);
  paintMesh(lc, front, back, mesh);
  layer->flush();
  cr->save();
  cr->scale(1 / density, 1 / density);
  auto pattern = Cairo::SurfacePattern::create(layer);
  pattern->set_filter(Cairo::FILTER_BILINEAR);
  pattern->set_matrix(Cairo::translation_matrix(-x0, -y0));
  cr->set_source(pattern);
  cr->rectangle(x0, y0, x1 - x0, y1 - y0);
  cr->fill();
  cr->restore();
}

void PageCurlPainter::paintMesh(const Cairo::RefPtr<Cairo::Context>& cr,
                                const Cairo::RefPtr<Cairo::ImageSurface>& front,
                                const Cairo::RefPtr<Cairo::ImageSurface>& back, const PageCurlMesh& mesh) {
  if (!front || !back) return;
  paintBatches(cr->cobj(), front->cobj(), back->cobj(), mesh);
}

}  // namespace lumarex::ui
