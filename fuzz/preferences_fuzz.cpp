// The preferences store over any file contents: opening never crashes, and
// whatever it then writes it reads back with the same entries.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/async.hpp"
#include "core/own_json.hpp"
#include "storage/preferences/json_preferences_store.hpp"

namespace {

// In the folder it runs in (make fuzz runs it in its build tree).
std::filesystem::path scratchFile() {
  const auto folder = std::filesystem::current_path() / "preferences-scratch";
  std::filesystem::create_directories(folder);
  return folder / "preferences.json";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex;
  static const auto file = scratchFile();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  bool writes = false;  // a damaged file stays where it is, so no copies pile up
  std::string written;
  JsonPreferencesStore::Options options;
  options.file = file;
  options.mayWrite = [&writes] { return writes; };
  options.writeFile = [&written](const std::filesystem::path&, const std::string& bytes) { written = bytes; };
  auto store = runUntilComplete(JsonPreferencesStore::open(options));

  writes = true;
  if (!runUntilComplete(store->set("fuzz.written", true))) std::abort();
  auto back = parseOwnJson(written);
  if (!back || !back->is_object()) std::abort();
  for (const auto& key : store->keys()) {
    if (!back->contains(key)) std::abort();
  }
  return 0;
}
