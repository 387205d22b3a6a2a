#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace lumarex::test_service {

using TimePoint = std::chrono::system_clock::time_point;

// The service's own time: the real clock moved by a test offset, or frozen.
// Expiry of codes, challenges and scheduled changes all read it, so a test
// jumps over a 48-hour wait instead of sleeping through it.
class ServiceClock {
 public:
  TimePoint now() const;
  std::int64_t unixSeconds() const;

  void advance(std::chrono::seconds by);
  void setOffset(std::chrono::seconds offset);
  void freezeAt(TimePoint at);
  void unfreeze();
  void reset();

  std::chrono::seconds offset() const { return offset_; }
  bool frozen() const { return frozenAt_.has_value(); }

 private:
  std::chrono::seconds offset_{0};
  std::optional<TimePoint> frozenAt_;
};

// ISO-8601 in UTC with a "Z", whole seconds ("2026-12-14T20:21:21Z").
std::string isoUtc(TimePoint at);
// The form above and ones with fractions or a numeric offset; none otherwise.
std::optional<TimePoint> parseIsoUtc(const std::string& text);

}  // namespace lumarex::test_service
