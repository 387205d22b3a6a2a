#pragma once

#include <string>

namespace lumarex {

// Where the viewer counts one view of an item. Fire and forget: the viewer
// never waits for it and never hears of a failure.
class MediaViewCountSink {
 public:
  virtual ~MediaViewCountSink() = default;
  virtual void recordView(const std::string& itemId) = 0;
};

// Counts nothing: views are kept by the library's intelligence, which
// replaces this once it is built.
class UncountedViews final : public MediaViewCountSink {
 public:
  void recordView(const std::string&) override {}
};

}  // namespace lumarex
