#pragma once

#include <vector>

#include "ui/features/viewer/zoomable_media_surface.hpp"

namespace lumarex::testing {

// Records what the zoomable view hands its zoom surface.
class FakeZoomableMediaSurface final : public ui::ZoomableMediaSurface {
 public:
  void present(const ui::ZoomableSurfaceContent& content) override { presented.push_back(content); }
  const ui::ZoomableSurfaceContent& last() const { return presented.back(); }

  std::vector<ui::ZoomableSurfaceContent> presented;
};

}  // namespace lumarex::testing
