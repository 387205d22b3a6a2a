// The download-link call against the loopback service: chunks of at most
// 100 ids (the service refuses more), the merged answer, and the reading of
// answers the service could send wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/replies.hpp"
#include "service/sync_state.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex::testing {
namespace {

using test_service::Reply;

// Media rows are seeded straight into the service's state for one signed-in account, and fetch()
// then asks for links through a repository made for that call. Tests pass api() to reach the real
// handler, or scriptedApi() after script() to have a prepared answer read.
class DownloadLinks : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    test_service::SeededAccount seeded;
    seeded.email = "links@example.org";
    seeded.syncEnabled = true;
    token_ = service().state().createSignedInAccount(seeded, "laptop");
    accountId_ = service().state().with(
        [](test_service::ServiceData& data) { return data.accountByEmail("links@example.org")->id; });
  }

  // Puts one row in place without an upload, so there are no bytes behind it. A deleted row stays
  // known to the service, which is why it is later reported as "deleted" and not as "not_found".
  void seed(const std::string& id, bool deleted) {
    service().state().with([&](test_service::ServiceData& data) {
      test_service::SyncMediaRow row;
      row.clientMediaId = id;
      row.clientAlbumId = "album-1";
      row.objectKey = "media/" + id;
      if (deleted) row.deletedAt = data.now();
      data.area<test_service::SyncState>().putMedia(accountId_, row, data.now());
    });
  }

  // The client argument decides whether the service's handler or a scripted answer is read. The
  // repository is local, which works because the task is run to its end before it goes out of
  // scope.
  SyncDownloadLinks fetch(ApiClient& client, std::vector<std::string> ids) {
    SyncRepository repository(client, deviceStorage_, time_);
    return runUntilComplete(repository.fetchDownloadLinks(std::move(ids), token_));
  }

  std::string token_;
  std::int64_t accountId_ = 0;
  // Fills the repository's constructor; these tests ask only for links and move no media.
  UnsupportedDeviceStorageAccess deviceStorage_;
  ManualTime time_;
};

TEST_F(DownloadLinks, AskInChunksOfAHundredAndMergeTheAnswers) {
  std::vector<std::string> ids;
  for (int i = 0; i < 230; ++i) {
    ids.push_back("m" + std::to_string(i));
    // Marks 7, 57, 107, 157 and 207 as deleted: five of the 230 rows, spread over all three
    // chunks.
    seed(ids.back(), /*deleted=*/i % 50 == 7);
  }
  // An id with no row at all. It brings the list to 231, which splits into chunks of 100, 100 and
  // 31.
  ids.push_back("never-uploaded");
  service().log().clear();

  const auto links = fetch(api(), ids);
  EXPECT_EQ(service().log().count("POST /sync/media/download-urls"), 3u);
  EXPECT_TRUE(links.reportsUnavailable);
  // 230 seeded rows less the 5 deleted ones leave 225 targets; the 5 deleted and the one unknown
  // id make the 6 below.
  EXPECT_EQ(links.targets.size(), 225u);
  EXPECT_EQ(links.unavailable.size(), 6u);
  EXPECT_EQ(links.unavailable.at("m57"), "deleted");
  EXPECT_EQ(links.unavailable.at("never-uploaded"), "not_found");
  // m229 is the 230th id and so travels in the third chunk, which shows that later answers reach
  // the merged result.
  const auto& target = links.targets.at("m229");
  EXPECT_EQ(target.clientMediaId, "m229");
  EXPECT_EQ(target.objectKey, "media/m229");
  EXPECT_EQ(target.url, std::nullopt);  // no bytes on the service's storage
  EXPECT_EQ(target.storageKind, StorageKind::s3);
  EXPECT_TRUE(target.expiresAt.has_value());

  // No ids: no request, and an answer that may be trusted.
  service().log().clear();
  // With nothing asked, nothing can have been left out, so reportsUnavailable is true although no
  // answer was read.
  const auto none = fetch(api(), {});
  EXPECT_EQ(service().log().count("POST /sync/media/download-urls"), 0u);
  EXPECT_TRUE(none.reportsUnavailable);
  EXPECT_TRUE(none.targets.empty());
}

TEST_F(DownloadLinks, ReadWhatReadsAndRefuseAnAnswerWithoutAUrlList) {
  // The first three entries cannot be used: a bare number, an object without an id, and one whose
  // id is a number. "a" comes twice, so the later entry has to win, and "b" has an id but a null
  // address.
  script(Reply{.body = R"({"data": {"urls": [
      7, {"url": "https://x/1"}, {"clientMediaId": 5},
      {"clientMediaId": "a", "url": "https://x/old"},
      {"clientMediaId": "a", "url": "https://x/a", "headers": {"X-Key": "v", "X-Size": 12, "X-Flag": true},
       "expiresAt": "not a time", "storageKind": "ftp"},
      {"clientMediaId": "b", "url": null, "headers": [1], "objectKey": "k/b", "storageKind": "webdav",
       "expiresAt": "2026-03-15T18:00:00Z"}],
    "unavailable": [{"clientMediaId": "a", "reason": "deleted"}, {"clientMediaId": "c", "reason": "not_found"},
                    {"clientMediaId": "d"}, "e"]}})"});
  const auto links = fetch(scriptedApi(), {"a", "b", "c", "d", "e"});
  // Only "a" and "b" are left. ASSERT stops here on a wrong count, before `at` could throw on an
  // absent id.
  ASSERT_EQ(links.targets.size(), 2u);
  const auto& a = links.targets.at("a");
  EXPECT_EQ(a.url, "https://x/a");
  // Numbers and booleans become text, and the headers keep the order of the answer.
  EXPECT_EQ(a.headers,
            (std::vector<std::pair<std::string, std::string>>{{"X-Key", "v"}, {"X-Size", "12"}, {"X-Flag", "true"}}));
  // An unreadable time leaves the field empty and does not cost the entry. In the same way the
  // unknown kind "ftp" reads as s3, and the absent object key as an empty string.
  EXPECT_EQ(a.expiresAt, std::nullopt);
  EXPECT_EQ(a.storageKind, StorageKind::s3);
  EXPECT_EQ(a.objectKey, "");
  const auto& b = links.targets.at("b");
  // A null address does not drop the target, since its object key and storage kind can still be
  // used. Headers given as a list are read as none.
  EXPECT_EQ(b.url, std::nullopt);
  EXPECT_TRUE(b.headers.empty());
  EXPECT_EQ(b.objectKey, "k/b");
  EXPECT_EQ(b.storageKind, StorageKind::webdav);
  EXPECT_TRUE(b.expiresAt.has_value());
  // An id with a target is never unavailable; unreadable entries are skipped.
  EXPECT_EQ(links.unavailable, (std::map<std::string, std::string, std::less<>>{{"c", "not_found"}}));
  EXPECT_TRUE(links.reportsUnavailable);

  // An empty URL list is a valid answer. Without an "unavailable" list, though, the absence of "a"
  // says nothing about it, and the flag is false.
  script(Reply{.body = R"({"data": {"urls": []}})"});
  EXPECT_FALSE(fetch(scriptedApi(), {"a"}).reportsUnavailable);

  // In turn: no list, an object where the list belongs, null data, and a list outside "data". Each
  // must fail, not read as an empty answer.
  for (const char* body : {R"({"data": {}})", R"({"data": {"urls": {}}})", R"({"data": null})", R"({"urls": []})"}) {
    script(Reply{.body = body});
    try {
      fetch(scriptedApi(), {"a"});
      ADD_FAILURE() << "read: " << body;
    } catch (const ApiException& error) {
      EXPECT_EQ(error.message(), "The download-URL answer carried no URL list.") << body;
    }
  }
  // The client's own failures pass unchanged.
  script(Reply{.status = 503, .body = R"({"message": "Down for maintenance."})"});
  try {
    fetch(scriptedApi(), {"a"});
    ADD_FAILURE() << "no failure";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 503);
  }
}

// Answers for later chunks merge: one chunk without an "unavailable" list
// makes the whole answer untrusted.
TEST(SyncDownloadLinksMerge, ReportsUnavailableOnlyWhenEveryAnswerDid) {
  // "x" is unavailable in the first answer and has a target in the second. The merge has to drop
  // the older entry, and the second answer's unset flag has to turn the combined one false.
  SyncDownloadLinks first{.unavailable = {{"x", "not_found"}}, .reportsUnavailable = true};
  SyncDownloadLinks second;
  second.targets["x"] = SyncDownloadTarget{.clientMediaId = "x"};
  first.merge(second);
  EXPECT_FALSE(first.reportsUnavailable);
  EXPECT_TRUE(first.unavailable.empty());
  EXPECT_EQ(first.targets.size(), 1u);
}

}  // namespace
}  // namespace lumarex::testing
