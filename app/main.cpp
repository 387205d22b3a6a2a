#include <cstdint>

// The app library's entry points, looked up by the runner with dlsym.
extern "C" {

__attribute__((visibility("default"))) std::uint32_t lumarex_app_abi_version() { return 1; }

}
