#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumarex::testing {

// The steps of an end-to-end story, in order: after the first that fails
// the rest are not run. Each step keeps a screenshot named after its number
// and name ("03-continue-offline-asks-first"); at the end the story prints
// which steps passed and where it stopped.
class Story {
 public:
  // `title` opens the summary and every failure ("Account story");
  // `screenshot` keeps a picture of the screen under a label.
  Story(std::string title, std::function<void(const std::string& label)> screenshot);
  ~Story();
  Story(const Story&) = delete;
  Story& operator=(const Story&) = delete;

  // How many steps the story has, for the summary.
  void expectSteps(int total) { total_ = total; }
  bool going() const { return failed_.empty(); }
  const std::vector<std::string>& passed() const { return passed_; }

  // Runs `body` as the next step unless one failed; `body` answers empty
  // when the step holds, else what went wrong.
  bool step(const std::string& name, const std::function<std::string()>& body);
  // A screenshot in the middle of the step that runs now ("06a-...").
  void midway(const std::string& name);

 private:
  std::string title_;
  std::function<void(const std::string&)> screenshot_;
  std::vector<std::string> passed_;
  std::string failed_;
  int total_ = 0;
  int midways_ = 0;
};

// Where a story keeps its screenshots: below $LUMAREX_TEST_ARTIFACTS (or
// "artifacts"), in "e2e/<story>"; absolute, since the app runs in a folder
// of its own.
std::filesystem::path storyArtifactFolder(const std::string& story);

}  // namespace lumarex::testing
