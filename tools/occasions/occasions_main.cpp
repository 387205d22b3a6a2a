// lumarex-occasions: home and occasion detection over a library given as
// JSON, for checks and debugging.
//
//   lumarex-occasions detect FILE.json
//
// FILE holds {"now", "homeOverride"?, "items": [{"id", "takenAt", "type",
// "lat"?, "lon"?, "place"?}]}: "now" and "takenAt" are ISO 8601 texts
// (local time in TZ without a zone), "takenAt" may be null for an item
// without capture time, "type" is "image" or "video", "place" a stored
// place name {"t", "r"?, "c", "n"?}. It prints one compact JSON object and
// a line feed, in the forms the occasion cache stores:
// {"home": the home the detection used or null, "fingerprint", "occasions"}.
// The home is "homeOverride" when given, else the detected one.
//
// A file that cannot be read or does not hold that shape: one line on
// standard error, status 2, nothing on standard output. Usage: status 64.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "core/local_time.hpp"
#include "core/own_json.hpp"
#include "models/intelligence/home_detection.hpp"
#include "models/intelligence/media_occasions.hpp"
#include "models/intelligence/occasion_detection.hpp"

namespace {

using lumarex::HomeLocation;
using lumarex::MediaPlaceName;
using lumarex::OccasionInput;
using lumarex::localtime::Moment;

constexpr int kUnreadable = 2;
constexpr int kUsageError = 64;

struct BadInput {
  std::string message;
};

struct Library {
  std::optional<HomeLocation> homeOverride;
  // Every item, with or without capture time.
  std::vector<OccasionInput> items;
  std::vector<bool> hasTakenAt;
};

std::optional<double> coordinate(const nlohmann::json& item, const char* key, std::size_t index) {
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw BadInput{"item " + std::to_string(index) + ": \"" + key + "\" is not a number"};
  return it->get<double>();
}

Library readLibrary(const nlohmann::json& root) {
  if (!root.is_object()) throw BadInput{"the file does not hold a JSON object"};
  Library library;
  if (auto now = root.find("now"); now != root.end()) {
    if (!now->is_string() || !lumarex::localtime::parse(now->get_ref<const std::string&>())) {
      throw BadInput{"\"now\" is not an ISO 8601 time"};
    }
  }
  if (auto home = root.find("homeOverride"); home != root.end() && !home->is_null()) {
    library.homeOverride = HomeLocation::fromJson(*home);
    if (!library.homeOverride) throw BadInput{"\"homeOverride\" is not a home with \"lat\" and \"lon\""};
  }
  auto items = root.find("items");
  if (items == root.end() || !items->is_array()) throw BadInput{"\"items\" is not a list"};
  std::size_t index = 0;
  for (const auto& item : *items) {
    const std::string where = "item " + std::to_string(index);
    if (!item.is_object()) throw BadInput{where + " is not an object"};
    auto id = item.find("id");
    if (id == item.end() || !id->is_string()) throw BadInput{where + ": \"id\" is not a text"};
    if (auto type = item.find("type"); type != item.end() && !(*type == "image" || *type == "video")) {
      throw BadInput{where + ": \"type\" is neither \"image\" nor \"video\""};
    }
    OccasionInput input;
    input.id = id->get<std::string>();
    bool hasTakenAt = false;
    if (auto taken = item.find("takenAt"); taken != item.end() && !taken->is_null()) {
      const auto moment =
          taken->is_string() ? lumarex::localtime::parse(taken->get_ref<const std::string&>()) : std::nullopt;
      if (!moment) throw BadInput{where + ": \"takenAt\" is not an ISO 8601 time"};
      input.takenAt = *moment;
      hasTakenAt = true;
    }
    input.lat = coordinate(item, "lat", index);
    input.lon = coordinate(item, "lon", index);
    if (auto place = item.find("place"); place != item.end() && !place->is_null()) {
      input.place = MediaPlaceName::fromJson(*place);
      if (!input.place) throw BadInput{where + ": \"place\" is not a place name with a town"};
    }
    library.items.push_back(std::move(input));
    library.hasTakenAt.push_back(hasTakenAt);
    ++index;
  }
  return library;
}

nlohmann::ordered_json detect(const Library& library) {
  lumarex::OccasionIdentity identity;
  std::int64_t located = 0;
  std::int64_t named = 0;
  std::optional<Moment> newest;
  std::vector<OccasionInput> inputs;
  for (std::size_t i = 0; i < library.items.size(); ++i) {
    const OccasionInput& item = library.items[i];
    const auto takenAt = library.hasTakenAt[i] ? std::optional(item.takenAt) : std::nullopt;
    identity.add(item.id, takenAt);
    if (item.lat && item.lon) ++located;
    if (item.place) ++named;
    if (takenAt) {
      if (!newest || *takenAt > *newest) newest = takenAt;
      inputs.push_back(item);
    }
  }
  const std::string fingerprint = lumarex::occasionFingerprint(
      library.homeOverride, identity.value(), static_cast<std::int64_t>(library.items.size()), located, named, newest);
  const auto home = library.homeOverride ? library.homeOverride : lumarex::detectHome(inputs);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["home"] = home ? home->toJson() : nlohmann::ordered_json();
  out["fingerprint"] = fingerprint;
  nlohmann::ordered_json occasions = nlohmann::ordered_json::array();
  for (const auto& occasion : lumarex::detectOccasions(inputs, home)) occasions.push_back(occasion.toJson());
  out["occasions"] = std::move(occasions);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "detect") {
    std::cerr << "usage: lumarex-occasions detect FILE.json\n";
    return kUsageError;
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::ostringstream bytes;
  if (file) bytes << file.rdbuf();
  if (!file || file.bad()) {
    std::cerr << "lumarex-occasions: cannot read " << argv[2] << "\n";
    return kUnreadable;
  }
  const auto root = lumarex::parseOwnJson(bytes.str());
  if (!root) {
    std::cerr << "lumarex-occasions: " << argv[2] << " is not JSON\n";
    return kUnreadable;
  }
  try {
    const Library library = readLibrary(*root);
    std::cout << lumarex::recordJsonText(detect(library)) << "\n";
  } catch (const BadInput& bad) {
    std::cerr << "lumarex-occasions: " << argv[2] << ": " << bad.message << "\n";
    return kUnreadable;
  }
  return 0;
}
