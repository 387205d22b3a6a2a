/*
 * Runs a story's steps in order, keeps a picture of each and prints a summary when the story is
 * destroyed. The running step's number is passed_.size() + 1 throughout, and a name in failed_
 * makes later steps return at once.
 */
#include "story.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace lumarex::testing {

namespace {

// "Continue offline asks first" -> "continue-offline-asks-first".
std::string slug(const std::string& name) {
  // A run of other characters becomes one dash, with none at either end before the cut to 48
  // characters: "Sign in: page 2!" gives "sign-in-page-2".
  std::string out;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.substr(0, 48);
}

}  // namespace

Story::Story(std::string title, std::function<void(const std::string&)> screenshot)
    : title_(std::move(title)), screenshot_(std::move(screenshot)) {}

Story::~Story() {
  std::ostringstream summary;
  summary << title_ << ": " << passed_.size();
  if (total_ > 0) summary << " of " << total_;
  summary << " steps passed";
  for (std::size_t i = 0; i < passed_.size(); ++i) summary << "\n  " << (i + 1) << ". " << passed_[i];
  if (!failed_.empty()) summary << "\n  stopped at: " << failed_;
  std::printf("%s\n", summary.str().c_str());
}

bool Story::step(const std::string& name, const std::function<std::string()>& body) {
  if (!going()) return false;
  midways_ = 0;
  const std::string problem = body();
  char number[8];
  std::snprintf(number, sizeof number, "%02zu", passed_.size() + 1);
  // Taken before the result is looked at, so a failing step leaves a picture too.
  screenshot_(std::string(number) + "-" + slug(name));
  if (!problem.empty()) {
    failed_ = name;
    ADD_FAILURE() << title_ << " step " << (passed_.size() + 1) << " \"" << name << "\" failed: " << problem;
    return false;
  }
  passed_.push_back(name);
  return true;
}

void Story::midway(const std::string& name) {
  char number[8];
  // The letter counts pictures within the step: with five steps passed, the second call gives
  // "06b". step() resets it.
  std::snprintf(number, sizeof number, "%02zu%c", passed_.size() + 1, static_cast<char>('a' + midways_++));
  screenshot_(std::string(number) + "-" + slug(name));
}

std::filesystem::path storyArtifactFolder(const std::string& story) {
  const char* configured = std::getenv("LUMAREX_TEST_ARTIFACTS");
  return std::filesystem::absolute(std::filesystem::path(configured ? configured : "artifacts") / "e2e" / story);
}

}  // namespace lumarex::testing
