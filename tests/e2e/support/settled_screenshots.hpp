#pragma once

#include <filesystem>
#include <string>

#include "x_input.hpp"

namespace lumarex::testing {

// A story's step pictures. The probe sees a change before the screen shows
// it: a step's picture is taken once the screen changed from the last
// step's and holds still, or as it is after a few seconds (a playing clip
// never holds still).
class SettledScreenshots {
 public:
  SettledScreenshots(XInput& input, std::filesystem::path folder) : input_(input), folder_(std::move(folder)) {}

  // Where the picture under `label` goes.
  std::string path(const std::string& label) const { return (folder_ / (label + ".png")).string(); }
  void take(const std::string& label);

 private:
  XInput& input_;
  std::filesystem::path folder_;
  // The last step's picture, as PNG bytes.
  std::string lastStep_;
};

}  // namespace lumarex::testing
