#pragma once

#include <string>

#include "providers/neighbours/media_view_count_sink.hpp"

namespace lumarex {

class MediaViewCountRepository;

// The viewer's views, counted in the view-count store. Each view is one
// write that runs to its end on its own; a failure is one debug line.
class CountedViews final : public MediaViewCountSink {
 public:
  explicit CountedViews(MediaViewCountRepository& counts) : counts_(counts) {}

  void recordView(const std::string& itemId) override;

 private:
  MediaViewCountRepository& counts_;
};

}  // namespace lumarex
