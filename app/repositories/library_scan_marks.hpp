#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/local_time.hpp"
#include "core/task.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// When the last complete library-wide pass of one kind finished.
struct LibraryScanMark {
  localtime::Moment at{};

  // {"at": whole milliseconds since the epoch, rounded down}.
  nlohmann::json toJson() const;
  // None unless "at" is a number (truncated to whole milliseconds).
  static std::optional<LibraryScanMark> fromJson(const nlohmann::json& json);

  bool operator==(const LibraryScanMark&) const = default;
};

// The marks of the library-wide passes ("map", "occasions") in the box
// "library_scan_marks". A box that cannot be opened reads as no mark and
// takes no writes; the next call tries to open it again.
class LibraryScanMarks {
 public:
  static constexpr const char* kBoxName = "library_scan_marks";
  static constexpr const char* kMap = "map";
  static constexpr const char* kOccasions = "occasions";

  explicit LibraryScanMarks(AppBoxOpener& opener);

  Task<std::optional<LibraryScanMark>> read(std::string kind);
  Task<void> write(std::string kind, LibraryScanMark mark);
  Task<void> clear(std::string kind);
  // "map", then "occasions".
  Task<void> clearAll();

 private:
  AppBox box_;
};

}  // namespace lumarex
