/*
 * Separates route options from the arguments passed on, in one pass that keeps their order.
 */
#include "runner/command_line.hpp"

#include <string_view>

namespace lumarex::runner {

CommandLine splitCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const std::string_view option = kRouteOption;
  for (const std::string& argument : arguments) {
    if (std::string_view(argument).substr(0, option.size()) != option) {
      line.arguments.push_back(argument);
      continue;
    }
    std::string route = argument.substr(option.size());
    if (route.empty()) {
      // An empty route clears an earlier one: "--route=/a --route=" ends with none.
      line.route.reset();
    } else {
      line.route = std::move(route);
    }
  }
  return line;
}

}  // namespace lumarex::runner
