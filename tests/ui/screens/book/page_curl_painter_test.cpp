// The page curl drawn on Cairo from two synthetic faces: against a stored
// picture, and probed along the mesh's triangle edges for seams.
#include "ui/screens/book/page_curl_painter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

constexpr int kPage = 320, kHeight = 400;

// A face with a gradient, a grid and a disc, so that a wrong map shows.
Cairo::RefPtr<Cairo::ImageSurface> patternFace(double r, double g, double b) {
  auto face = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kPage, kHeight);
  auto cr = Cairo::Context::create(face);
  auto gradient = Cairo::LinearGradient::create(0, 0, kPage, kHeight);
  gradient->add_color_stop_rgb(0, r, g, b);
  gradient->add_color_stop_rgb(1, 1 - r, 1 - g, 1 - b);
  cr->set_source(gradient);
  cr->paint();
  cr->set_source_rgb(0.1, 0.1, 0.1);
  cr->set_line_width(2);
  for (int x = 20; x < kPage; x += 40) {
    cr->move_to(x, 0);
    cr->line_to(x, kHeight);
  }
  for (int y = 20; y < kHeight; y += 40) {
    cr->move_to(0, y);
    cr->line_to(kPage, y);
  }
  cr->stroke();
  cr->arc(kPage * 0.3, kHeight * 0.4, 50, 0, 2 * std::numbers::pi);
  cr->set_source_rgb(0.95, 0.85, 0.1);
  cr->fill();
  face->flush();
  return face;
}

Cairo::RefPtr<Cairo::ImageSurface> solidFace(double r, double g, double b) {
  auto face = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kPage, kHeight);
  auto cr = Cairo::Context::create(face);
  cr->set_source_rgb(r, g, b);
  cr->paint();
  face->flush();
  return face;
}

// A spread of two pages with the leaf turning over the right one.
Cairo::RefPtr<Cairo::ImageSurface> drawSpread(const Cairo::RefPtr<Cairo::ImageSurface>& front,
                                              const Cairo::RefPtr<Cairo::ImageSurface>& back, Color ground,
                                              const CurlGeometry& geometry) {
  auto out = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 2 * kPage, kHeight);
  auto cr = Cairo::Context::create(out);
  cr->set_source_rgb(ground.red() / 255.0, ground.green() / 255.0, ground.blue() / 255.0);
  cr->paint();
  ui::PageCurlPainter::paint(cr, front, back, geometry);
  out->flush();
  return out;
}

class PageCurlPainterTest : public UiTest {};

TEST_F(PageCurlPainterTest, HalfTurnMatchesItsGolden) {
  const auto image = drawSpread(patternFace(0.9, 0.3, 0.1), patternFace(0.1, 0.5, 0.9), Color(0xFFFFFFFF),
                                CurlGeometry{0.5, 0.35, kPage, kPage, kHeight});
  const std::filesystem::path golden =
      std::filesystem::path(LUMAREX_SOURCE_DIR) / "tests/ui/screens/book/golden/page_curl_half.png";
  if (std::getenv("LUMAREX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(golden.parent_path());
    image->write_to_png(golden.string());
  }
  auto expected = Cairo::ImageSurface::create_from_png(golden.string());
  ASSERT_EQ(expected->get_width(), image->get_width());
  ASSERT_EQ(expected->get_height(), image->get_height());
  int differing = 0;
  for (int y = 0; y < image->get_height(); ++y)
    for (int x = 0; x < image->get_width(); ++x)
      if (colorDistance(pixel(image, x, y), pixel(expected, x, y)) > 8) ++differing;
  EXPECT_LE(differing, image->get_width() * image->get_height() / 200) << savePng(image, "page-curl-half-actual");
}

TEST_F(PageCurlPainterTest, AtRestTheLeafIsThePageItself) {
  const auto face = patternFace(0.9, 0.3, 0.1);
  const auto image =
      drawSpread(face, solidFace(0, 0, 1), Color(0xFFFFFFFF), CurlGeometry{0, 0.5, kPage, kPage, kHeight});
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kPage; ++x)
      if (colorDistance(pixel(image, kPage + x, y), pixel(face, x, y)) > 2) ++differing;
  EXPECT_EQ(differing, 0) << savePng(image, "page-curl-rest-actual");
}

// With faces of one colour over a green ground, any gap between two
// triangles shows green; probed at the middle of every inner edge away from
// the roll's outline, for several turns and anchors.
TEST_F(PageCurlPainterTest, NoSeamsBetweenTriangles) {
  const Color green(0xFF00FF00);
  const auto front = solidFace(0.8, 0.25, 0.15);
  const auto back = solidFace(0.15, 0.35, 0.8);
  struct Case {
    double p;
    double anchor;
  };
  for (const Case c : {Case{0.2, 0.5}, Case{0.5, 0.35}, Case{0.5, 0.8}, Case{0.8, 0.1}}) {
    SCOPED_TRACE(::testing::Message() << "p " << c.p << " anchor " << c.anchor);
    const CurlGeometry geometry{c.p, c.anchor, kPage, kPage, kHeight};
    const auto image = drawSpread(front, back, green, geometry);
    const auto mesh = PageCurlMesh::compute(geometry, kPage, kHeight);
    auto nearSilhouette = [&](int i, int j) { return std::abs(mesh.at(i, j).angle - std::numbers::pi / 2) < 0.6; };
    int probes = 0, seams = 0;
    for (int i = 0; i + 1 < PageCurlMesh::kRows; ++i) {
      for (int j = 0; j + 1 < PageCurlMesh::kColumns; ++j) {
        if (nearSilhouette(i, j) || nearSilhouette(i + 1, j) || nearSilhouette(i, j + 1) ||
            nearSilhouette(i + 1, j + 1))
          continue;
        std::vector<std::pair<CurlPoint, CurlPoint>> edges{{mesh.at(i, j + 1).position, mesh.at(i + 1, j).position}};
        if (j > 0) edges.emplace_back(mesh.at(i, j).position, mesh.at(i + 1, j).position);
        if (i > 0) edges.emplace_back(mesh.at(i, j).position, mesh.at(i, j + 1).position);
        for (const auto& [a, b] : edges) {
          const int x = static_cast<int>(std::floor((a.x + b.x) / 2));
          const int y = static_cast<int>(std::floor((a.y + b.y) / 2));
          if (x < 1 || y < 1 || x >= image->get_width() - 1 || y >= image->get_height() - 1) continue;
          ++probes;
          // The faces' green is at most 89: more means the ground shows.
          if (pixel(image, x, y).green() > 110 && seams++ == 0)
            ADD_FAILURE() << "first seam at " << x << "," << y << " in cell " << i << "," << j;
        }
      }
    }
    EXPECT_GT(probes, 300);
    EXPECT_EQ(seams, 0) << savePng(image, "page-curl-seams-actual");
  }
}

// The curl goes straight onto the pixels of an image target when the clip
// is whole pixels and through a layer otherwise: either way it lands where
// the plain drawing puts it, inside the clip only, on any image format and
// with the device offset of a pushed group.
TEST_F(PageCurlPainterTest, TheCurlLandsTheSameOnEveryTarget) {
  const auto front = patternFace(0.9, 0.3, 0.1);
  const auto back = patternFace(0.1, 0.5, 0.9);
  const CurlGeometry geometry{0.45, 0.3, kPage, kPage, kHeight};
  const auto reference = drawSpread(front, back, Color(0xFFFFFFFF), geometry);
  enum class Clip { none, rectangle, fractional, disc };
  struct Case {
    const char* name;
    Cairo::Format format;
    Clip clip;
    bool group;
  };
  // The clip's rectangle and the disc's centre and radius.
  constexpr double cx = 150, cy = 60, cw = 400, ch = 280;
  constexpr double dx = 380, dy = 210, dr = 170;
  for (const Case c : {Case{"rgb24", Cairo::FORMAT_RGB24, Clip::none, false},
                       Case{"rectangle", Cairo::FORMAT_ARGB32, Clip::rectangle, false},
                       Case{"group", Cairo::FORMAT_ARGB32, Clip::rectangle, true},
                       Case{"fractional", Cairo::FORMAT_ARGB32, Clip::fractional, false},
                       Case{"disc", Cairo::FORMAT_ARGB32, Clip::disc, false},
                       Case{"disc in a group", Cairo::FORMAT_RGB24, Clip::disc, true}}) {
    SCOPED_TRACE(c.name);
    auto image = Cairo::ImageSurface::create(c.format, 2 * kPage, kHeight);
    auto cr = Cairo::Context::create(image);
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    const double shift = c.clip == Clip::fractional ? 0.5 : 0;
    if (c.clip == Clip::rectangle || c.clip == Clip::fractional) cr->rectangle(cx + shift, cy + shift, cw, ch);
    if (c.clip == Clip::disc) cr->arc(dx, dy, dr, 0, 2 * std::numbers::pi);
    if (c.clip != Clip::none) cr->clip();
    if (c.group) cr->push_group();
    ui::PageCurlPainter::paint(cr, front, back, geometry);
    if (c.group) {
      cr->pop_group_to_source();
      cr->paint();
    }
    image->flush();
    if (c.format == Cairo::FORMAT_RGB24) {
      // Read through Cairo, which leaves the unused byte aside.
      auto opaque = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 2 * kPage, kHeight);
      auto copy = Cairo::Context::create(opaque);
      copy->set_source(image, 0, 0);
      copy->paint();
      opaque->flush();
      image = opaque;
    }
    // 1 inside the clip, 0 outside, -1 on its antialiased edge.
    auto where = [&](int x, int y) {
      const double px = x + 0.5, py = y + 0.5;
      switch (c.clip) {
        case Clip::none:
          return 1;
        case Clip::rectangle:
        case Clip::fractional: {
          const double l = cx + shift, t = cy + shift;
          if (px > l + 1 && px < l + cw - 1 && py > t + 1 && py < t + ch - 1) return 1;
          if (px < l - 1 || px > l + cw + 1 || py < t - 1 || py > t + ch + 1) return 0;
          return -1;
        }
        case Clip::disc: {
          const double d = std::hypot(px - dx, py - dy);
          return d < dr - 2 ? 1 : d > dr + 2 ? 0 : -1;
        }
      }
      return -1;
    };
    int inside = 0, wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < 2 * kPage; ++x) {
        const int w = where(x, y);
        if (w < 0) continue;
        inside += w;
        const Color expected = w == 1 ? pixel(reference, x, y) : Color(0xFFFFFFFF);
        if (colorDistance(pixel(image, x, y), expected) > 2 && wrong++ == 0)
          ADD_FAILURE() << "first wrong pixel at " << x << "," << y << ": " << std::hex << pixel(image, x, y).argb
                        << " for " << expected.argb;
      }
    EXPECT_GT(inside, 50000);
    EXPECT_EQ(wrong, 0) << savePng(image, std::string("page-curl-target-") + c.name);
  }
}

// The moving leaf drawn at half resolution into a layer of its own and
// scaled up lies where the full drawing puts it, whole, in nearly its
// colours: compared away from the leaf's outline, over a green ground.
TEST_F(PageCurlPainterTest, HalfResolutionCoversTheSameLeaf) {
  const Color green(0xFF00FF00);
  const auto front = solidFace(0.8, 0.25, 0.15);
  const auto back = solidFace(0.15, 0.35, 0.8);
  struct Case {
    double p;
    double anchor;
  };
  for (const Case c : {Case{0.1, 0.5}, Case{0.5, 0.2}, Case{0.9, 0.7}}) {
    SCOPED_TRACE(::testing::Message() << "p " << c.p << " anchor " << c.anchor);
    const CurlGeometry geometry{c.p, c.anchor, kPage, kPage, kHeight};
    const auto full = drawSpread(front, back, green, geometry);
    auto half = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 2 * kPage, kHeight);
    auto cr = Cairo::Context::create(half);
    cr->set_source_rgb(0, 1, 0);
    cr->paint();
    ui::PageCurlPainter::paintAt(cr, front, back, geometry, 0.5);
    half->flush();
    auto ground = [&](int x, int y) { return colorDistance(pixel(full, x, y), green) <= 2; };
    int leaf = 0, wrong = 0;
    for (int y = 3; y < kHeight - 3; y += 2)
      for (int x = 3; x < 2 * kPage - 3; x += 2) {
        // Only where the full drawing is nearly even all around: away from
        // the outline and the fold between the faces.
        const Color here = pixel(full, x, y);
        const bool g = ground(x, y);
        bool even = true;
        for (int dy = -3; dy <= 3 && even; ++dy)
          for (int dx = -3; dx <= 3 && even; ++dx) even = colorDistance(pixel(full, x + dx, y + dy), here) <= 6;
        if (!even) continue;
        leaf += g ? 0 : 1;
        if (colorDistance(pixel(half, x, y), pixel(full, x, y)) > 12 && wrong++ == 0)
          ADD_FAILURE() << "first wrong pixel at " << x << "," << y << ": " << std::hex << pixel(half, x, y).argb
                        << " for " << pixel(full, x, y).argb << std::dec;
      }
    EXPECT_GT(leaf, 5000);
    EXPECT_EQ(wrong, 0) << savePng(half, "page-curl-half-resolution");
  }
}

}  // namespace
}  // namespace lumarex::testing
