#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumarex::testing {

// One line of a scenario: who acts ("a", "b" for the devices, "service",
// "expect", "mark"), the verb and its words. Paths are album-relative
// ("Summer/one.jpg") with "%XX" for any byte.
struct ScenarioStep {
  int line = 0;
  std::string actor;
  std::string verb;
  std::vector<std::string> words;
  std::string text;  // the whole line, for messages

  bool device() const { return actor.size() == 1 && actor[0] >= 'a' && actor[0] <= 'z'; }
  bool operator==(const ScenarioStep&) const = default;
};

// A line the runner does not know, or words it cannot take: the message
// names the file and the line.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The steps of a scenario, in order; `name` is used in messages. Blank lines
// and lines starting with "#" are skipped.
std::vector<ScenarioStep> parseScenario(const std::string& text, const std::string& name);
std::vector<ScenarioStep> readScenario(const std::filesystem::path& file);

// "%XX" decoded; anything else as written.
std::string decodePath(const std::string& text);

}  // namespace lumarex::testing
