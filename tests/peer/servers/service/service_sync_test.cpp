// The sync area over raw HTTPS: the status with its library digest and the
// manifest's windows and pages.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>
#include <set>

#include "raw_https.hpp"
#include "service/sync_state.hpp"
#include "service/test_service_fixture.hpp"

namespace lumarex::test_service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Seeds one signed-in account with sync on and freezes the service clock, so times can be compared
// exactly. Tests change the library directly in the service's state through sync, putMedia and
// advance, then read it back over HTTPS with get. That way the status and manifest routes are
// tested without depending on the upload routes.
class Sync : public TestServiceFixture {
 protected:
  void SetUp() override {
    TestServiceFixture::SetUp();
    SeededAccount seeded;
    seeded.email = "sync@example.org";
    seeded.syncEnabled = true;
    token_ = state().createSignedInAccount(seeded, "laptop");
    accountId_ = state().with([](ServiceData& data) { return data.accountByEmail("sync@example.org")->id; });
    // From here the service's time moves only when a test calls advance, starting at 12:00:00.
    state().with([&](ServiceData& data) { data.clock.freezeAt(start_); });
  }

  // An empty token stands for the fixture's own, so a test of a refused caller has to pass some
  // other text.
  json get(const std::string& path, int expectedStatus = 200, const std::string& token = {}) {
    const RawAnswer answer =
        rawHttps(service().port(), service().caFile(), "GET", "/api" + path, {}, token.empty() ? token_ : token);
    EXPECT_EQ(answer.status, expectedStatus) << path << ": " << answer.body;
    return json::parse(answer.body, nullptr, false);
  }

  // Hands the sync state and the whole service data to one callback, so a row can be stored and
  // stamped with the service's time in the same step. The result comes back by value.
  template <class F>
  auto sync(F&& f) {
    return state().with([&](ServiceData& data) { return f(data.area<SyncState>(), data); });
  }

  // Storing an id that exists already changes that row and its update time, which the paging test
  // uses to move items to another album.
  void putMedia(const std::string& id, const std::string& album) {
    sync([&](SyncState& sync, ServiceData& data) {
      SyncMediaRow row;
      row.clientMediaId = id;
      row.clientAlbumId = album;
      row.sizeBytes = 100;
      sync.putMedia(accountId_, row, data.now());
    });
  }

  void advance(std::chrono::seconds by) {
    state().with([&](ServiceData& data) { data.clock.advance(by); });
  }

  TimePoint start_ = *parseIsoUtc("2026-06-01T12:00:00Z");
  std::string token_;
  std::int64_t accountId_ = 0;
};

// The XOR of SHA-256("mediaId|albumId"), computed here without the service's code.
std::string expectedDigest(const std::vector<std::pair<std::string, std::string>>& items) {
  // XOR starts from zero and does not depend on order. So an empty library has 64 zeros as its
  // digest, and the same items give the same digest however they were added.
  unsigned char total[SHA256_DIGEST_LENGTH] = {};
  for (const auto& [media, album] : items) {
    const std::string text = media + "|" + album;
    unsigned char sum[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sum);
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) total[i] ^= sum[i];
  }
  // Two hex digits for each of the 32 bytes and one place for the final zero: 65 characters.
  char hex[2 * SHA256_DIGEST_LENGTH + 1];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator;
  // the last one ends the string.
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", total[i]);
  return hex;
}

TEST_F(Sync, StatusCarriesEveryKeyInOrder) {
  const json data = get("/sync/status")["data"];
  // nlohmann::json sorts keys; the order is checked on the raw text instead.
  const RawAnswer raw = rawHttps(service().port(), service().caFile(), "GET", "/api/sync/status", {}, token_);
  // The body starts with a brace, so even the first key is found after position 0.
  std::size_t last = 0;
  for (const char* key : {"syncEnabled", "storageQuotaGb", "usedStorageBytes", "pollIntervalSeconds", "serverTime",
                          "sharedActivityPollingEligible", "lastChangeAt", "storage", "readOnly", "rawSupport",
                          "maxUploadBytes", "library"}) {
    // Searching with both quotes keeps "storage" from matching inside "storageQuotaGb".
    const std::size_t at = raw.body.find(std::string("\"") + key + "\"");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_EQ(data["syncEnabled"], true);
  EXPECT_EQ(data["serverTime"], "2026-06-01T12:00:00Z");
  EXPECT_TRUE(data["lastChangeAt"].is_null()) << "a library that never changed";
  EXPECT_EQ(data["storage"]["ownStorage"], false);
  EXPECT_EQ(data["storage"]["pendingDeletions"], 0);
  EXPECT_EQ(data["library"]["mediaCount"], 0);
  EXPECT_EQ(data["library"]["albumCount"], 0);
  EXPECT_EQ(data["library"]["digest"], std::string(64, '0'));
}

TEST_F(Sync, LastChangeIsATimeANullOrAbsent) {
  putMedia("m1", "a1");
  EXPECT_EQ(get("/sync/status")["data"]["lastChangeAt"], "2026-06-01T12:00:00Z");
  // Changes how the last change is reported while the item stays in the library, so null here does
  // not mean an empty one.
  sync([&](SyncState& sync, ServiceData&) { sync.library(accountId_).lastChangeReport = LastChangeReport::null; });
  const json nullData = get("/sync/status")["data"];
  ASSERT_TRUE(nullData.contains("lastChangeAt"));
  EXPECT_TRUE(nullData["lastChangeAt"].is_null());
  sync([&](SyncState& sync, ServiceData&) { sync.library(accountId_).lastChangeReport = LastChangeReport::absent; });
  // A missing key and a null are different answers, and reading the key with [] could hide that;
  // contains tells them apart.
  EXPECT_FALSE(get("/sync/status")["data"].contains("lastChangeAt"));
}

TEST_F(Sync, DigestMatchesAnIndependentComputationInAnyOrder) {
  const std::vector<std::pair<std::string, std::string>> items = {{"m1", "a1"}, {"m2", "a1"}, {"m3", "b_2"}};
  for (const auto& [media, album] : items) putMedia(media, album);
  const json library = get("/sync/status")["data"]["library"];
  EXPECT_EQ(library["digest"], expectedDigest(items));
  EXPECT_EQ(library["mediaCount"], 3);

  // The same set added in the opposite order to another account.
  SeededAccount other;
  // Sync is not switched on for this account, and no size is set on its rows; the digest depends
  // on neither.
  other.email = "other@example.org";
  const std::string otherToken = state().createSignedInAccount(other);
  const auto otherId = state().with([](ServiceData& data) { return data.accountByEmail("other@example.org")->id; });
  sync([&](SyncState& sync, ServiceData& data) {
    // Walks the list backwards, from m3 to m1.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      SyncMediaRow row;
      row.clientMediaId = item->first;
      row.clientAlbumId = item->second;
      sync.putMedia(otherId, row, data.now());
    }
  });
  EXPECT_EQ(get("/sync/status", 200, otherToken)["data"]["library"]["digest"], expectedDigest(items));

  // A deleted item leaves the digest; deleting all gives 64 zeros again.
  sync([&](SyncState& sync, ServiceData& data) { sync.deleteMedia(accountId_, "m2", data.now()); });
  EXPECT_EQ(get("/sync/status")["data"]["library"]["digest"], expectedDigest({{"m1", "a1"}, {"m3", "b_2"}}));
  sync([&](SyncState& sync, ServiceData& data) {
    sync.deleteMedia(accountId_, "m1", data.now());
    sync.deleteMedia(accountId_, "m3", data.now());
  });
  EXPECT_EQ(get("/sync/status")["data"]["library"]["digest"], std::string(64, '0'));
}

TEST_F(Sync, TwoDevicesOfOneAccountShareOneLibrary) {
  putMedia("m1", "a1");
  // Opens a second session on the same account, not a second account.
  const std::string secondDevice = state().with(
      [](ServiceData& data) { return data.openSession(*data.accountByEmail("sync@example.org"), "desktop").token; });
  // Compares the whole library object, so counts and digest must both agree.
  EXPECT_EQ(get("/sync/status", 200, secondDevice)["data"]["library"], get("/sync/status")["data"]["library"]);
}

// What one window of the manifest gave.
struct Window {
  std::vector<std::pair<std::string, std::string>> rows;  // (id, updatedAt)
  int pages = 0;
};

TEST_F(Sync, PagesOfAWindowMissNothingWhileRowsChange) {
  // Two rows to a page make the six rows span several pages, which leaves room for changes between
  // them.
  sync([](SyncState& sync, ServiceData&) { sync.manifestPageSize = 2; });
  // The rows are stamped 12:00:00 to 12:00:05, one second apart, and the clock then stands at
  // 12:00:06.
  for (const char* id : {"r0", "r1", "r2", "r3", "r4", "r5"}) {
    putMedia(id, "a1");
    advance(1s);
  }
  // Window 1 ends at 12:00:06; between its pages a new row arrives, a read
  // row and an unread row change.
  Window first;
  std::string query = "/sync/manifest";
  std::string windowEnd;
  while (true) {
    const json page = get(query)["data"];
    ++first.pages;
    // The first page's server time becomes the end of the window, and every later page must repeat
    // it.
    if (windowEnd.empty()) windowEnd = page["serverTime"];
    EXPECT_EQ(page["windowEnd"], windowEnd);
    for (const auto& row : page["media"]) first.rows.emplace_back(row["clientMediaId"], row["updatedAt"]);
    if (!page["hasMore"].get<bool>()) {
      EXPECT_TRUE(page["nextAfterId"].is_null());
      break;
    }
    // The first page held r0 and r1. The changes are stamped 12:00:07, after the window's end, so
    // they belong to the next window.
    if (first.pages == 1) {
      advance(1s);
      putMedia("new", "a1");
      putMedia("r0", "a2");  // read already
      putMedia("r5", "a2");  // not read yet: leaves this window
    }
    // A cursor is the time and the id of the last row read, together with the fixed window end.
    // Without that end, the later pages would let in rows that changed in the meantime.
    query = "/sync/manifest?afterUpdatedAt=" + page["nextAfterUpdatedAt"].get<std::string>() +
            "&afterId=" + page["nextAfterId"].get<std::string>() + "&windowEnd=" + windowEnd;
    // Stops the loop if the service kept saying there is more.
    ASSERT_LT(first.pages, 10);
  }
  // r5 has left the window, so five rows remain: two, two and one.
  EXPECT_EQ(first.pages, 3);
  std::vector<std::string> firstIds;
  for (const auto& [id, at] : first.rows) firstIds.push_back(id);
  // r0 was read before it changed and so appears in both windows; r5 and "new" must wait for the
  // second. A client may see a row twice but does not miss one.
  EXPECT_EQ(firstIds, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));

  // Window 2 starts where window 1 ended (inclusive): the changed and the new rows.
  sync([](SyncState& sync, ServiceData&) { sync.manifestPageSize = 10; });
  // All three changes are stamped 12:00:07, after the 12:00:06 asked for, while r1 to r4 are older
  // and stay out.
  const json next = get("/sync/manifest?updatedSince=" + windowEnd)["data"];
  std::set<std::string> nextIds;
  for (const auto& row : next["media"]) {
    nextIds.insert(row["clientMediaId"]);
    if (row["clientMediaId"] == "r0") EXPECT_EQ(row["clientAlbumId"], "a2");
  }
  EXPECT_EQ(nextIds, (std::set<std::string>{"new", "r0", "r5"}));
  EXPECT_FALSE(next["hasMore"].get<bool>());
}

TEST_F(Sync, ManifestListsTombstonesUntilTheyAgeOut) {
  sync([&](SyncState& sync, ServiceData& data) {
    SyncAlbumRow album;
    album.clientAlbumId = "a1";
    album.title = "Trip";
    sync.putAlbum(accountId_, album, data.now());
  });
  putMedia("gone", "a1");
  // Separates the deletion from the creation, so the deletedAt below must be 12:00:01 and not the
  // time the item was added.
  advance(1s);
  sync([&](SyncState& sync, ServiceData& data) { sync.deleteMedia(accountId_, "gone", data.now()); });
  const json page = get("/sync/manifest")["data"];
  ASSERT_EQ(page["media"].size(), 1u);
  EXPECT_EQ(page["media"][0]["deletedAt"], "2026-06-01T12:00:01Z");
  EXPECT_EQ(page["albums"][0]["title"], "Trip");
  // The album stays live when its only item is deleted.
  EXPECT_FALSE(page["albums"][0].contains("deletedAt"));

  sync([](SyncState& sync, ServiceData&) { sync.tombstoneRetention = 1h; });
  // The tombstone is now two hours old against a retention of one, so the manifest drops it.
  advance(2h);
  EXPECT_TRUE(get("/sync/manifest")["data"]["media"].empty());
}

TEST_F(Sync, ManifestRefusesBadCursors) {
  struct Case {
    const char* query;
    const char* field;
  };
  // Half a cursor is refused with the missing half named: afterId alone is reported under
  // afterUpdatedAt, and the other way round. "2026-13-01" has a month that does not exist.
  for (const Case& c :
       {Case{"updatedSince=yesterday", "updatedSince"}, Case{"afterId=media:x", "afterUpdatedAt"},
        Case{"afterUpdatedAt=2026-06-01T12:00:00Z", "afterId"}, Case{"windowEnd=2026-13-01", "windowEnd"}}) {
    const json body = get(std::string("/sync/manifest?") + c.query, 422);
    EXPECT_TRUE(body["errors"].contains(c.field)) << c.query << ": " << body.dump();
  }
}

// Uses a made-up token, because get would replace an empty one with the valid token.
TEST_F(Sync, SyncRoutesNeedASignedInAccount) {
  get("/sync/status", 401, "not-a-token");
  get("/sync/manifest", 401, "not-a-token");
}

}  // namespace
}  // namespace lumarex::test_service
