// The engine project as a build for users has it: compiled here without
// test hooks.
#include "engine/view/engine_project.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace lumarex::engine {
namespace {

// Sets an environment variable for the test's time and puts back what was
// there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

TEST(EngineProjectWithoutTestHooks, LoadsOnlyTheAppLibraryBesideTheRunner) {
  ScopedVariable override(kAppLibraryOverride, "/tmp/elsewhere/libother.so");
  const EngineProject project({});
  EXPECT_EQ(project.appLibraryPath(), EngineProject::executableFolder() + "/lib/liblumarex_app.so");
}

}  // namespace
}  // namespace lumarex::engine
