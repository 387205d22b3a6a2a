// The app library's exported entry points, looked up by the runner.
#include <cstdint>
#include <memory>

#include "engine/host_abi.h"
#include "startup/app_process.hpp"

namespace {

// Never destroyed, as the app has no exit step and GTK may outlive any
// destructor run at exit.
std::unique_ptr<lumarex::AppProcess>& process() {
  static auto* slot = new std::unique_ptr<lumarex::AppProcess>();
  return *slot;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t lumarex_app_abi_version() {
  return LUMAREX_HOST_ABI_VERSION;
}

__attribute__((visibility("default"))) int lumarex_app_entry(const LumarexHostTable* table) {
  return lumarex::enterApp(table, process());
}
}
