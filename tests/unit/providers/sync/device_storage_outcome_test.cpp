// What a run reports for each reason own storage cannot be used.

#include "providers/sync/device_storage_outcome.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lumarex {
namespace {

TEST(DeviceStorageOutcome, EachReasonHasItsOutcome) {
  using R = DeviceStorageUnavailableReason;
  using K = SyncUiErrorKind;
  // Only unreachable maps to the general connection error; the other reasons each have an
  // own-storage kind. The table is written by hand, so a new reason is checked only once it gets a
  // row here.
  const std::vector<std::pair<R, K>> table{
      {R::missingCredentials, K::ownStorageCredentialsMissing},
      {R::rejectedCredentials, K::ownStorageCredentialsRejected},
      {R::hostKeyChanged, K::ownStorageHostKeyChanged},
      {R::locationMismatch, K::ownStorageLocationMismatch},
      {R::unreachable, K::connection},
      {R::unsupported, K::ownStorageUnsupported},
  };
  for (const auto& [reason, kind] : table) EXPECT_EQ(errorKindForDeviceStorage(reason), kind) << nameOf(reason);
}

}  // namespace
}  // namespace lumarex
