#pragma once

#include <filesystem>
#include <optional>

#include "core/single_flight.hpp"
#include "core/task.hpp"
#include "models/intelligence/gazetteer.hpp"

namespace lumarex {

// The offline place list of the app's assets, read on first use and kept
// once a read succeeded. A list that is missing or damaged is no list this
// time (one debug line) and is read again at the next use, so positions
// stored meanwhile are named once it is there. Use from the loop's thread.
class PlaceList {
 public:
  // `file` is the list itself; `inAssets` gives it for an asset folder.
  explicit PlaceList(std::filesystem::path file);
  PlaceList(const PlaceList&) = delete;
  PlaceList& operator=(const PlaceList&) = delete;

  static std::filesystem::path inAssets(const std::filesystem::path& assetDirectory);

  // The list, read on the I/O lane when not yet held; callers that arrive
  // during a read share it. None when it cannot be read now.
  Task<std::optional<Gazetteer>> get();

  const std::filesystem::path& file() const { return file_; }

 private:
  Task<void> load();

  std::filesystem::path file_;
  std::optional<Gazetteer> list_;
  SingleFlight reading_;
};

}  // namespace lumarex
