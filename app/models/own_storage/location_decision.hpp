#pragma once

#include <optional>
#include <string>

#include "models/own_storage/device_storage_credentials.hpp"

namespace lumarex {

// Where a device-held storage being saved stands against the place the
// account already uses, and what the save therefore does.
struct LocationDecision {
  // The location id recorded with the service.
  std::string locationId;
  // Write `locationId` into the storage's marker before saving.
  bool writeMarker = false;
  // Ask the user before every device uploads everything here again.
  bool askFirst = false;
  // Sent as "newPlace": every device uploads everything to this place again.
  bool newPlace = false;
  // Sent as "adopt": the service takes this id for the configuration it has.
  bool adopt = false;

  bool operator==(const LocationDecision&) const = default;
};

// What the decision is made from, all about the kind being saved.
struct LocationFacts {
  // The loaded configuration has this kind and is verified.
  bool verifiedConfiguration = false;
  // The location id of that verified configuration.
  std::optional<std::string> knownId;
  // The address being saved, as it will be stored.
  std::string newAddress;
  // The credentials this device holds for this kind.
  std::optional<DeviceStorageCredentials> storedCredentials;
  // The id in the storage's marker; none when it has no marker.
  std::optional<std::string> markerId;
};

// The first matching rule decides. `newId` is a fresh id, taken only when
// the storage gets a new marker.
LocationDecision decideLocation(const LocationFacts& facts, const std::string& newId);

}  // namespace lumarex
