// The runner's window-state parser over any file contents, and the fitting of
// whatever it accepts to a monitor.
#include <cstdint>
#include <string_view>

#include "runner/window_geometry.hpp"
#include "runner/window_state_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex::runner;
  const auto record = parse_window_state(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  const std::vector<Area> areas = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
  (void)fitToWorkAreas(SavedGeometry{record->width, record->height, record->position}, areas);
  return 0;
}
