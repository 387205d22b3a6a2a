/*
 * Checks the digest and count that summarize which media a device holds, and in which albums. The
 * first test covers the digest alone: its empty value, its independence of order and the
 * cancelling of a repeated pair. The second fills an engine state with records, owed downloads and
 * excluded rows, builds the test service's library with the media that should count, and expects
 * both sides to reach the same count and digest.
 */
#include "providers/sync/library_digest.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "providers/sync/sync_engine_state.hpp"
#include "service/sync_state.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// A placeholder carries the pending-upload fingerprint and no remoteUpdatedAt, which is how an
// item still waiting for its upload looks in the state.
SyncMediaRecord record(std::string id, std::string albumId, bool placeholder = false) {
  SyncMediaRecord r;
  r.clientMediaId = std::move(id);
  r.albumId = std::move(albumId);
  r.localPath = "/lib/" + r.clientMediaId + ".jpg";
  r.fingerprint = placeholder ? std::string(kPendingUploadFingerprint) : r.clientMediaId + ".jpg|1|0";
  if (!placeholder) r.remoteUpdatedAt = SyncTime(1'700'000'000'000'000us);
  return r;
}

OwedDownload owed(std::string id, std::optional<std::string> albumId, int attempts) {
  OwedDownload o;
  o.item.clientMediaId = std::move(id);
  o.item.clientAlbumId = std::move(albumId);
  o.attempts = attempts;
  return o;
}

TEST(LibraryDigest, EmptyIsSixtyFourZerosAndOrderDoesNotMatter) {
  EXPECT_EQ(LibraryDigest().hex(), LibraryDigest::empty);
  EXPECT_EQ(deviceLibrarySummary(SyncEngineState()), (DeviceLibrarySummary{0, std::string(64, '0')}));
  LibraryDigest one, other;
  one.add("m1", "a1");
  one.add("m2", "a2");
  other.add("m2", "a2");
  other.add("m1", "a1");
  EXPECT_EQ(one.hex(), other.hex());
  EXPECT_NE(one.hex(), LibraryDigest::empty);
  // A pair added twice cancels out.
  other.add("m2", "a2");
  // The other digest has now taken m2 twice and m1 once, so it must equal a digest that only ever
  // saw m1.
  LibraryDigest single;
  single.add("m1", "a1");
  EXPECT_EQ(other.hex(), single.hex());
}

// The device's sources against the service's own digest over the library
// the device should match.
TEST(DeviceLibrarySummary, CountsEachMediaIdOnceAndMatchesTheServicesDigest) {
  // Four ids count: m1 by its record, m4 because it is one attempt short of parking, m5 as hidden,
  // and m7 because its missing album is also deleted on the server. Left out are m2 (placeholder),
  // m3 (parked) and m6 (album missing only here).
  SyncEngineState state;
  state.storeRecord(record("m1", "a1"));
  state.storeRecord(record("m2", "a1", /*placeholder=*/true));
  state.putOwedDownload("m1", owed("m1", "a2", 0));  // counted under the record's album
  state.putOwedDownload("m3", owed("m3", "a1", kParkedAfterAttempts));
  state.putOwedDownload("m4", owed("m4", std::nullopt, kParkedAfterAttempts - 1));
  state.putExcludedRow("m5", ExcludedRow{.albumId = "hidden", .reason = ExcludedReason::hiddenAlbum});
  state.putExcludedRow("m6", ExcludedRow{.albumId = "gone-here", .reason = ExcludedReason::albumMissing});
  state.putExcludedRow("m7", ExcludedRow{.albumId = "gone-there", .reason = ExcludedReason::albumMissing});
  state.addServerDeletedAlbumId("gone-there");

  test_service::SyncLibrary library;
  for (const auto& [id, album] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"m1", "a1"}, {"m4", std::nullopt}, {"m5", "hidden"}, {"m7", "gone-there"}}) {
    test_service::SyncMediaRow row;
    row.clientMediaId = id;
    row.clientAlbumId = album;
    library.media[id] = row;
  }
  // A deleted row stays in the service's map but must not enter its live count or digest.
  test_service::SyncMediaRow deleted;
  deleted.clientMediaId = "m9";
  deleted.deletedAt = test_service::TimePoint{};
  library.media["m9"] = deleted;

  const auto summary = deviceLibrarySummary(state);
  EXPECT_EQ(summary.count, 4);
  EXPECT_EQ(static_cast<std::size_t>(summary.count), library.liveMediaCount());
  EXPECT_EQ(summary.digest, library.digest());
}

}  // namespace
}  // namespace lumarex
