#pragma once

#include <map>
#include <string>
#include <vector>

namespace lumarex::testing {

// One file as a device or the service lists it: album title, file name and
// the SHA-256 of its bytes (empty when they could not be read).
struct ListedFile {
  std::string album;
  std::string name;
  std::string sha256;

  auto operator<=>(const ListedFile&) const = default;
  bool operator==(const ListedFile&) const = default;
};

// What a device holds after a scenario.
struct DeviceView {
  std::vector<ListedFile> files;
  std::vector<std::string> trashSha256;
  bool boxOpens = false;
  // Staging files and temporary siblings found in the home.
  std::vector<std::string> leftovers;
};

// Bytes a step wrote on a device. `superseded` once a later step on the same
// device deleted or replaced them there.
struct WrittenFile {
  std::string device;
  std::string path;
  std::string sha256;
  bool superseded = false;
};

// What the steps made: every write on a device, and the rows added on the
// service by a step.
struct ScenarioModel {
  std::vector<WrittenFile> written;
  std::vector<std::string> serviceAdded;
};

using DeviceViews = std::map<std::string, DeviceView>;

// 1. Every write not superseded on its device is still there (in an album,
// a conflict copy or the trash) with its bytes; no file anywhere holds bytes
// no step wrote (a truncated or half-written file).
std::vector<std::string> checkNoLoss(const ScenarioModel& model, const DeviceViews& devices,
                                     const std::vector<ListedFile>& service);
// 2. The service holds no bytes more often than the steps made them.
std::vector<std::string> checkNoDuplicate(const ScenarioModel& model, const std::vector<ListedFile>& service);
// 3. Where the devices' and the service's listings differ, one line each.
// A device's "name (N).ext" counts as the service's "name.ext".
std::vector<std::string> listingDifferences(const DeviceViews& devices, const std::vector<ListedFile>& service);
// 5. The box of every device opens and no staging file or temporary
// sibling is left.
std::vector<std::string> checkHygiene(const DeviceViews& devices);

}  // namespace lumarex::testing
