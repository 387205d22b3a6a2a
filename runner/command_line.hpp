#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumarex::runner {

// The runner's one option of its own.
inline constexpr const char* kRouteOption = "--route=";

// The command line after the program name, split into the route the app is
// asked to start on and the entry-point arguments.
struct CommandLine {
  std::vector<std::string> arguments;
  std::optional<std::string> route;

  bool operator==(const CommandLine&) const = default;
};

// Takes every "--route=<route name>" out of `arguments` (the last one
// counts; an empty one asks for none) and keeps everything else unchanged
// and in order. What the route means is the app's to decide.
CommandLine splitCommandLine(const std::vector<std::string>& arguments);

}  // namespace lumarex::runner
