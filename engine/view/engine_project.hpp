#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumarex::engine {

// The folder inside the executable's "data" folder that holds the shipped
// assets.
inline constexpr const char* kAssetBundleFolder = "lumarex_assets";

// Environment variable that points the runner at another app library; only
// the runner's end-to-end tests set it, and only a build with test hooks
// (LUMAREX_TEST_HOOKS) reads it.
inline constexpr const char* kAppLibraryOverride = "LUMAREX_TEST_APP_LIBRARY";

// What the engine is started with: the entry-point arguments, the route the
// app is asked to start on, the app library and the assets folder.
class EngineProject {
 public:
  explicit EngineProject(std::vector<std::string> arguments, std::optional<std::string> initialRouteName = {});

  const std::vector<std::string>& arguments() const { return arguments_; }
  const std::optional<std::string>& initialRouteName() const { return initialRouteName_; }
  // <executable folder>/lib/liblumarex_app.so, unless a build with test
  // hooks is pointed at another one.
  std::string appLibraryPath() const;
  // <executable folder>/data/<asset bundle>/assets
  std::string assetsPath() const;

  // The folder of the running executable, or empty when /proc/self/exe
  // cannot be read.
  static std::string executableFolder();

 private:
  std::vector<std::string> arguments_;
  std::optional<std::string> initialRouteName_;
};

}  // namespace lumarex::engine
