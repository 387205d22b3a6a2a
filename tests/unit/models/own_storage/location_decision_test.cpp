// The location decision: every rule of the table, and the cases at its
// edges (an address that differs only by a slash, no stored credentials).
#include "models/own_storage/location_decision.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumarex {
namespace {

const std::string kAddress = "sftp://files.example.org/photos";
const std::string kFresh = "fresh-id";

// Only the address varies between rows; the other credential values are fixed, so a row's outcome
// can be put down to its address and not to a changed user or password.
DeviceStorageCredentials storedAt(std::string address) {
  return {StorageKind::sftp, std::move(address), "anna", "pw-0001", std::nullopt, std::nullopt};
}

// One row of the table. An empty `knownId`, `storedAddress` or `markerId` means that fact is
// absent, which is a different input from an empty text.
struct Case {
  const char* name;
  bool verified;
  std::optional<std::string> knownId;
  std::optional<std::string> storedAddress;
  std::optional<std::string> markerId;
  LocationDecision expected;
};

TEST(DecideLocation, FirstMatchingRuleDecides) {
  // The two outcomes that several rows share. `keep` holds on to the known id with all flags off;
  // `ask` takes the fresh id and sets every flag but the last. The rows that expect neither spell
  // out their own result.
  const LocationDecision keep{"known", false, false, false, false};
  const LocationDecision ask{kFresh, true, true, true, false};
  const std::vector<Case> cases = {
      {"first set-up on a folder with a marker",
       false,
       std::nullopt,
       std::nullopt,
       "m-1",
       {"m-1", false, false, true, false}},
      {"first set-up on an empty folder",
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {kFresh, true, false, true, false}},
      {"unverified config ignores a known id and same address",
       false,
       "known",
       kAddress,
       std::nullopt,
       {kFresh, true, false, true, false}},
      {"unverified config with a differing marker takes it",
       false,
       "known",
       kAddress,
       "m-2",
       {"m-2", false, false, true, false}},
      {"verified without known id adopts the marker",
       true,
       std::nullopt,
       "sftp://elsewhere/x",
       "m-1",
       {"m-1", false, false, false, true}},
      {"verified without known id, no marker, same address",
       true,
       std::nullopt,
       kAddress,
       std::nullopt,
       {kFresh, true, false, false, true}},
      {"verified without known id, no marker, other address", true, std::nullopt, "sftp://elsewhere/x", std::nullopt,
       ask},
      {"verified without known id, no marker, nothing stored", true, std::nullopt, std::nullopt, std::nullopt, ask},
      {"known id equals the marker from the same address", true, "known", kAddress, "known", keep},
      {"known id equals the marker and nothing stored", true, "known", std::nullopt, "known", keep},
      {"known id equals the marker from another address", true, "known", "sftp://elsewhere/x", "known", ask},
      {"same address is exact: a trailing slash differs", true, "known", kAddress + "/", "known", ask},
      {"known id differs from the marker", true, "known", kAddress, "other", ask},
      {"known id and no marker", true, "known", kAddress, std::nullopt, ask},
      {"known id and no marker, nothing stored", true, "known", std::nullopt, std::nullopt, ask},
  };
  // The new address is `kAddress` in each round, so the stored address alone makes a row "same" or
  // "other". With known id and marker both "known", a stored `kAddress` gives `keep`, while
  // `kAddress + "/"` gives `ask`, because the two texts differ by one character.
  for (const auto& c : cases) {
    // Made anew for each row, so that an optional set by one row cannot leak into the next.
    LocationFacts facts;
    facts.verifiedConfiguration = c.verified;
    facts.knownId = c.knownId;
    facts.newAddress = kAddress;
    // Credentials are set only when the row has an address. Otherwise they keep their initial
    // state, which is what the "nothing stored" rows test.
    if (c.storedAddress) facts.storedCredentials = storedAt(*c.storedAddress);
    facts.markerId = c.markerId;
    const auto decision = decideLocation(facts, kFresh);
    // An expectation and not an assertion, so one wrong row does not hide the rows after it. The
    // row's name and the single fields are printed because all rows share one test.
    EXPECT_EQ(decision, c.expected) << c.name << ": got id " << decision.locationId << " write " << decision.writeMarker
                                    << " ask " << decision.askFirst << " newPlace " << decision.newPlace << " adopt "
                                    << decision.adopt;
  }
}

}  // namespace
}  // namespace lumarex
