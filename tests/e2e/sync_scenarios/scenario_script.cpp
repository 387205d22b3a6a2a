/*
 * Turns the text of a scenario into steps and refuses a line that does not fit before any step is
 * run. readScenario loads the file and hands it to parseScenario, which splits each line into
 * actor, verb and words, looks it up in the verb table and checks the option pairs of sync and
 * restart. The first line that does not fit throws, so a caller gets all the steps or none. Paths
 * stay encoded in the steps; whoever uses one calls decodePath.
 */
#include "scenario_script.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace lumarex::testing {

namespace {

// The verbs each actor takes, with the fewest and most words after them
// (-1: any number; the JSON of "fault" and "settings" is kept whole).
struct Verb {
  const char* actor;  // "device" for any device letter
  const char* verb;
  int least;
  int most;
};

// An actor and verb pair must stand here once, since known() decides by the first match. The
// counts are a coarse check: "kill-on" with 3 words passes here and is refused when the step runs.
constexpr Verb kVerbs[] = {
    {"device", "add", 1, 2},
    {"device", "edit", 1, 1},
    {"device", "delete", 1, 1},
    {"device", "rename", 2, 2},
    {"device", "rename-album", 2, 2},
    {"device", "delete-album", 1, 1},
    {"device", "chmod", 2, 2},
    {"device", "sync", 0, -1},
    {"device", "restart", 0, -1},
    {"device", "kill-on", 2, 6},
    {"device", "copy", 2, 2},
    {"device", "lose", 1, 1},
    {"device", "sign-in", 0, 0},
    {"device", "tear-box", 1, 1},
    {"device", "tmpfs", 2, 3},
    {"device", "file-size-limit", 1, 1},
    {"device", "faketime", 1, 1},
    {"device", "park-on", 2, 4},
    {"device", "release", 0, 2},
    {"device", "move-in-app", 2, 2},
    {"device", "delete-album-in-app", 1, 1},
    {"device", "sign-out", 0, 0},
    {"device", "sign-out-on", 2, 6},
    {"service", "fault", 1, -1},
    {"service", "clear-faults", 0, 0},
    {"service", "revoke", 1, 1},
    {"service", "add-row", 2, 3},
    {"service", "delete-row", 1, 1},
    {"service", "delete-rows", 2, 2},
    {"service", "move-row", 2, 2},
    {"service", "age-tombstones", 0, 0},
    {"service", "settings", 1, -1},
    {"service", "clock", 1, 1},
    {"service", "plant-duplicate", 1, 1},
    {"service", "share", 2, 2},
    {"service", "delete-album", 1, 1},
    {"expect", "requests", 3, 3},
    {"expect", "reconciles-at-most", 1, 1},
    {"mark", "", 0, 0},
};

bool known(const ScenarioStep& step) {
  for (const Verb& verb : kVerbs) {
    const std::string actor = verb.actor;
    // "device" stands for the letters a to z; written as an actor in a scenario it is refused, as
    // it is not a single letter.
    const bool actorFits = actor == "device" ? step.device() : actor == step.actor;
    if (!actorFits || step.verb != verb.verb) continue;
    const int count = static_cast<int>(step.words.size());
    return count >= verb.least && (verb.most < 0 || count <= verb.most);
  }
  return false;
}

// The time limits a run may be given, each in whole seconds.
bool timeLimitOptionFits(const std::string& key, const std::string& value) {
  if (key != "api-timeout" && key != "transfer-timeout" && key != "stall-limit") return false;
  // At most five digits, so the largest limit is 99999 seconds; a sign or a fraction is refused.
  return !value.empty() && value.size() <= 5 &&
         std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The sync options: "expect KIND", "crash-at POINT[:N]", "at +N" (minutes),
// and the time limits "api-timeout N", "transfer-timeout N" and
// "stall-limit N" (seconds).
bool syncOptionsFit(const std::vector<std::string>& words) {
  // Options come as key and value, so an odd number of words is refused. Readers of the options
  // step by two as well and rely on this.
  for (std::size_t at = 0; at < words.size(); at += 2) {
    if (at + 1 >= words.size()) return false;
    const std::string& key = words[at];
    if (timeLimitOptionFits(key, words[at + 1])) continue;
    if (key != "expect" && key != "crash-at" && key != "at") return false;
    if (key == "at" && (words[at + 1].size() < 2 || words[at + 1][0] != '+')) return false;
  }
  return true;
}

}  // namespace

// "one%20two" becomes "one two", and a "%" without two hex digits after it stays. The result is
// not decoded again: "%2541" gives "%41".
std::string decodePath(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop itself steps over the "%".
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<ScenarioStep> parseScenario(const std::string& text, const std::string& name) {
  std::vector<ScenarioStep> steps;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Skipped lines count too, so that messages point at the right place in the file.
    ++number;
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    ScenarioStep step;
    step.line = number;
    step.text = line.substr(first);
    std::istringstream words(step.text);
    words >> step.actor;
    // "mark" has no verb. A word after it lands in words, and known() refuses it because the table
    // allows none.
    if (step.actor != "mark") words >> step.verb;
    std::string word;
    if (step.verb == "fault" || step.verb == "settings") {
      // Takes the rest of the line, so spaces inside the JSON survive. With nothing after the verb
      // no word is added, and the table's least of 1 refuses the step.
      std::getline(words >> std::ws, word);
      if (!word.empty()) step.words.push_back(word);
    } else {
      while (words >> word) step.words.push_back(word);
    }
    const bool fits = known(step) && ((step.verb != "sync" && step.verb != "restart") || syncOptionsFit(step.words));
    if (!fits) throw ScenarioError(name + ":" + std::to_string(number) + ": unknown step \"" + step.text + "\"");
    steps.push_back(std::move(step));
  }
  return steps;
}

std::vector<ScenarioStep> readScenario(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioError(file.string() + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  // Only the file name goes into messages, not its folder, so they read the same wherever the
  // scenarios lie.
  return parseScenario(text.str(), file.filename().string());
}

}  // namespace lumarex::testing
