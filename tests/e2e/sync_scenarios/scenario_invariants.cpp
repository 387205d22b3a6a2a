/*
 * Compares what the steps of a scenario made with what the devices and the service hold, and
 * returns every deviation as a line of text, so an empty result means the rule holds. The checks
 * share no state and change nothing they are given, so they may run in any order. Loss and
 * duplicates are judged by the SHA-256 of the bytes alone; the listing comparison also looks at
 * album and name.
 */
#include "scenario_invariants.hpp"

#include <algorithm>
#include <set>

namespace lumarex::testing {

namespace {

std::string shortSha(const std::string& sha) {
  // A hash shorter than 12 characters, or the empty one of an unreadable file, comes back whole:
  // substr throws only when the start lies past the end.
  return sha.substr(0, 12);
}

// A device keeps a second file of one name as "name (N).ext": the name the
// service holds for it is "name.ext".
std::string syncedName(const std::string& name) {
  // "one (2).jpg" splits into the stem "one (2)" and ".jpg", and gives "one.jpg". A name whose
  // only dot comes first, as ".hidden", is all stem and has no extension.
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? std::string() : name.substr(stem.size());
  const auto open = stem.rfind(" (");
  // The npos test has to come first, since back() on an empty stem is undefined. The last test
  // refuses empty brackets: in "one ()" open is 3, and 3 + 3 is more than 6 - 1.
  if (open == std::string::npos || stem.back() != ')' || open + 3 > stem.size() - 1) return name;
  const std::string number = stem.substr(open + 2, stem.size() - open - 3);
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return name;
  return stem.substr(0, open) + extension;
}

std::string describe(const ListedFile& file) {
  return file.album + "/" + file.name + " " + shortSha(file.sha256);
}

}  // namespace

std::vector<std::string> checkNoLoss(const ScenarioModel& model, const DeviceViews& devices,
                                     const std::vector<ListedFile>& service) {
  std::vector<std::string> problems;
  // Superseded writes and service rows belong here too: old bytes may rightly lie in a trash, and
  // a row added on the service reaches the devices by syncing.
  std::set<std::string> made(model.serviceAdded.begin(), model.serviceAdded.end());
  for (const WrittenFile& write : model.written) made.insert(write.sha256);
  for (const WrittenFile& write : model.written) {
    if (write.superseded) continue;
    const auto found = devices.find(write.device);
    // A device without a view is not judged.
    if (found == devices.end()) continue;
    const DeviceView& view = found->second;
    // The bytes must be on the device that wrote them; a copy on another device or on the service
    // does not count.
    const bool held = std::any_of(view.files.begin(), view.files.end(),
                                  [&](const ListedFile& file) { return file.sha256 == write.sha256; }) ||
                      std::count(view.trashSha256.begin(), view.trashSha256.end(), write.sha256) > 0;
    if (!held)
      problems.push_back("lost on " + write.device + ": " + write.path + " " + shortSha(write.sha256) +
                         " is neither in an album nor in the trash");
  }
  for (const auto& [device, view] : devices) {
    for (const ListedFile& file : view.files) {
      if (!made.contains(file.sha256))
        problems.push_back("on " + device + ": " + describe(file) + " holds bytes no step wrote");
    }
    for (const std::string& sha : view.trashSha256) {
      if (!made.contains(sha))
        problems.push_back("in the trash of " + device + ": bytes no step wrote " + shortSha(sha));
    }
  }
  for (const ListedFile& file : service) {
    if (!made.contains(file.sha256))
      problems.push_back("on the service: " + describe(file) + " holds bytes no step wrote");
  }
  return problems;
}

std::vector<std::string> checkNoDuplicate(const ScenarioModel& model, const std::vector<ListedFile>& service) {
  // How often each content may be on the service. A file added and then copied on a device is two
  // writes of one hash, so two rows are allowed.
  std::map<std::string, int> expected;
  for (const WrittenFile& write : model.written) {
    if (!write.superseded) ++expected[write.sha256];
  }
  // Bytes a step made and then replaced may still be held once, in a
  // conflict copy.
  for (const WrittenFile& write : model.written) {
    // This needs the finished count of the live writes: bytes that are still live somewhere get no
    // extra copy, and bytes replaced several times still get one.
    if (write.superseded && !expected.contains(write.sha256)) expected[write.sha256] = 1;
  }
  for (const std::string& sha : model.serviceAdded) ++expected[sha];
  std::map<std::string, std::vector<std::string>> held;
  for (const ListedFile& file : service) held[file.sha256].push_back(file.album + "/" + file.name);
  std::vector<std::string> problems;
  for (const auto& [sha, places] : held) {
    // Bytes no step made are allowed 0 times, so a single row of them is reported. Fewer rows than
    // allowed is no matter for this check.
    const int allowed = expected.contains(sha) ? expected.at(sha) : 0;
    if (static_cast<int>(places.size()) <= allowed) continue;
    std::string where;
    for (const std::string& place : places) where += (where.empty() ? "" : ", ") + place;
    problems.push_back("the service holds " + shortSha(sha) + " " + std::to_string(places.size()) +
                       " times (the steps made it " + std::to_string(allowed) + "): " + where);
  }
  return problems;
}

std::vector<std::string> listingDifferences(const DeviceViews& devices, const std::vector<ListedFile>& service) {
  // Multisets, because two files can become equal once the "(N)" is dropped: "one.jpg" and "one
  // (2).jpg" with the same bytes count as 2 of "one.jpg".
  std::map<std::string, std::multiset<ListedFile>> listings;
  listings["service"] = {service.begin(), service.end()};
  for (const auto& [device, view] : devices) {
    for (ListedFile file : view.files) {
      file.name = syncedName(file.name);
      listings[device].insert(std::move(file));
    }
  }
  // The union of the listings, so that a file only one side holds is compared as well.
  std::set<ListedFile> all;
  for (const auto& [who, files] : listings) all.insert(files.begin(), files.end());
  std::vector<std::string> differences;
  for (const ListedFile& file : all) {
    std::string counts;
    bool differ = false;
    std::size_t first = listings.begin()->second.count(file);
    for (const auto& [who, files] : listings) {
      const std::size_t count = files.count(file);
      differ = differ || count != first;
      // All counts are kept, also the equal ones, so a line reads like "Summer/one.jpg
      // 0123456789ab: a=1 b=0 service=1".
      counts += " " + who + "=" + std::to_string(count);
    }
    if (differ) differences.push_back(describe(file) + ":" + counts);
  }
  return differences;
}

std::vector<std::string> checkHygiene(const DeviceViews& devices) {
  std::vector<std::string> problems;
  for (const auto& [device, view] : devices) {
    // boxOpens starts as false, so a view that could not be filled from a dump is reported here.
    if (!view.boxOpens) problems.push_back("the box of " + device + " does not open");
    for (const std::string& left : view.leftovers) problems.push_back("left on " + device + ": " + left);
  }
  return problems;
}

}  // namespace lumarex::testing
