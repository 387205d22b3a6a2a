/*
 * Finds the app library and the assets relative to the running executable, not the working
 * directory. An executable at /opt/x/run gives /opt/x/lib/liblumarex_app.so.
 */
#include "engine/view/engine_project.hpp"

#include <unistd.h>

#include <cstdlib>

namespace lumarex::engine {

EngineProject::EngineProject(std::vector<std::string> arguments, std::optional<std::string> initialRouteName)
    : arguments_(std::move(arguments)), initialRouteName_(std::move(initialRouteName)) {}

std::string EngineProject::executableFolder() {
  std::string path(4096, '\0');
  // readlink adds no terminating zero and returns the byte count, so the buffer is cut to that
  // count below.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string EngineProject::appLibraryPath() const {
#ifdef LUMAREX_TEST_HOOKS
  // An override that is set but empty counts as unset.
  if (const char* override = std::getenv(kAppLibraryOverride); override && *override) return override;
#endif
  return executableFolder() + "/lib/liblumarex_app.so";
}

std::string EngineProject::assetsPath() const {
  return executableFolder() + "/data/" + kAssetBundleFolder + "/assets";
}

}  // namespace lumarex::engine
