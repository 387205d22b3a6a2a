// Own storage over raw HTTPS: the S3 save with its scripted checks, the
// device-held saves with adopt and newPlace, and the status block after each.
#include <gtest/gtest.h>

#include "area_fixture.hpp"
#include "service/own_storage_state.hpp"
#include "service/sync_state.hpp"

namespace lumarex::test_service {
namespace {

using nlohmann::json;

// Drives the own-storage routes for one account that starts with a single uploaded item, and reads
// the outcome back from the configuration, the status block and the item's needsReupload flag. S3
// saves carry credentials and are judged by checks that the tests script in OwnStorageState, while
// WebDAV and SFTP saves carry the device's word that it has verified the place. The longer tests
// are sequences: a save starts from the configuration, location id and deletion queue left by the
// one before, so their steps can't be reordered freely.
class OwnStorage : public AreaFixture {
 protected:
  void SetUp() override {
    AreaFixture::SetUp();
    ann_ = signUp("ann@example.org", "Ann");
    putAlbum(ann_, "trip", "Trip");
    // The album has to exist before the upload names it. A fatal failure here makes GoogleTest
    // skip the test body, so no test runs without "beach".
    ASSERT_EQ(upload(ann_, "beach", "trip", "beach bytes").status, 200);
  }

  // Asks the service again on every call. A block kept in a variable is a snapshot and must be
  // read anew after a save or a deletion.
  json storageBlock() { return call("GET", "/sync/status", std::string(), ann_.token).data()["storage"]; }

  // Stores the text under the account id and then the step name. The entry outlives the call that
  // trips over it, so a test that wants a later save to pass must clear it first.
  void failCheck(const std::string& step, const std::string& detail) {
    state().with([&](ServiceData& data) { data.area<OwnStorageState>().failingChecks[ann_.id][step] = detail; });
  }

  // A complete body that passes all the checks. The secret is a distinctive text, so that a search
  // through a whole answer can tell whether it leaked.
  json s3Body() {
    return json{{"storageKind", "s3"},  {"provider", "minio"},   {"endpoint", "https://s3.example.org"},
                {"region", "eu-1"},     {"bucket", "photos"},    {"keyPrefix", "ann/"},
                {"accessKey", "AKIA1"}, {"secretKey", "s3cr3t"}, {"usePathStyle", true}};
  }

  // Takes the body by value and adds the two fields the device kinds share, overwriting them if
  // the caller had set them. Without deviceVerified the save would be refused with 422, as the
  // table of bad saves shows.
  Answer saveDevice(json body) {
    body["displayHost"] = "nas.local";
    body["deviceVerified"] = true;
    return call("PUT", "/account/storage", body, ann_.token);
  }

  Person ann_;
};

TEST_F(OwnStorage, TheFetchListsTheKindsAndNoConfigurationAtFirst) {
  const Answer fetched = call("GET", "/account/storage", std::string(), ann_.token);
  ASSERT_EQ(fetched.status, 200);
  EXPECT_TRUE(fetched.data()["configuration"].is_null());
  std::vector<std::string> kinds;
  for (const auto& option : fetched.data()["kinds"]) kinds.push_back(option["kind"]);
  // The order counts as well as the names: index 2 in the lines below means sftp.
  EXPECT_EQ(kinds, (std::vector<std::string>{"s3", "webdav", "sftp"}));
  EXPECT_EQ(fetched.data()["kinds"][2]["sharing"], false);
  EXPECT_EQ(fetched.data()["kinds"][2]["credentialsOnDevice"], true);
  EXPECT_EQ(storageBlock()["ownStorage"], false);
}

TEST_F(OwnStorage, AnS3SaveFailingSignAnswers422AndChangesNothing) {
  failCheck("sign", "The signature was refused.");
  const Answer failed = call("PUT", "/account/storage", s3Body(), ann_.token);
  ASSERT_EQ(failed.status, 422) << failed.text;
  EXPECT_NE(failed.body["message"].get<std::string>().find("sign"), std::string::npos);
  const json checks = failed.data()["checks"];
  // A full run has five checks, as the later save shows. With "connect" at index 0 and "sign" at
  // index 3, four entries mean that the fifth check never ran.
  ASSERT_EQ(checks.size(), 4u) << "the run stops at the failing check";
  EXPECT_EQ(checks[0], (json{{"name", "connect"}, {"passed", true}, {"detail", nullptr}}));
  EXPECT_EQ(checks[3], (json{{"name", "sign"}, {"passed", false}, {"detail", "The signature was refused."}}));
  // The refusal echoes the configuration that was tried, marked unverified and without its secret.
  // This is not the stored one: the fetch that follows still finds null.
  EXPECT_EQ(failed.data()["configuration"]["bucket"], "photos");
  EXPECT_EQ(failed.data()["configuration"]["verified"], false);
  EXPECT_FALSE(failed.data()["configuration"].contains("secretKey"));
  EXPECT_TRUE(call("GET", "/account/storage", std::string(), ann_.token).data()["configuration"].is_null());
  EXPECT_EQ(storageBlock()["ownStorage"], false);

  // Empties the script for all accounts, so that the same body now gets through all five checks.
  state().with([&](ServiceData& data) { data.area<OwnStorageState>().failingChecks.clear(); });
  const Answer saved = call("PUT", "/account/storage", s3Body(), ann_.token);
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.data()["checks"].size(), 5u);
  EXPECT_FALSE(saved.body["message"].get<std::string>().empty());
  const json configuration = call("GET", "/account/storage", std::string(), ann_.token).data()["configuration"];
  EXPECT_EQ(configuration["provider"], "minio");
  EXPECT_EQ(configuration["storageKind"], "s3");
  EXPECT_EQ(configuration["usePathStyle"], true);
  EXPECT_EQ(configuration["verified"], true);
  EXPECT_EQ(configuration["accessKey"], "AKIA1");
  // Searches the whole serialized configuration and not one key, so the secret would be found
  // under whatever name it came back.
  EXPECT_EQ(configuration.dump().find("s3cr3t"), std::string::npos) << "the secret never comes back";
  const json block = storageBlock();
  EXPECT_EQ(block["ownStorage"], true);
  EXPECT_EQ(block["kind"], "s3");
  EXPECT_EQ(block["configured"], true);
  EXPECT_EQ(block["sharing"], true);

  // An empty access key keeps the one in force.
  json unchanged = s3Body();
  // The secret key is still sent, so this covers an empty access key alone and says nothing about
  // an empty secret.
  unchanged["accessKey"] = "";
  const Answer kept = call("PUT", "/account/storage", unchanged, ann_.token);
  ASSERT_EQ(kept.status, 200) << kept.text;
  EXPECT_EQ(call("GET", "/account/storage", std::string(), ann_.token).data()["configuration"]["accessKey"], "AKIA1");

  // A later check that fails takes the storage out of use.
  failCheck("write", "Access denied.");
  // Verification sends no configuration of its own and works on the stored one, which has passed
  // its checks until now.
  const Answer verified = call("POST", "/account/storage/verify", std::string("{}"), ann_.token);
  EXPECT_EQ(verified.status, 422);
  // The error joins the step name and the scripted detail: "write" and "Access denied." give
  // "write: Access denied."
  EXPECT_EQ(verified.data()["configuration"]["lastError"], "write: Access denied.");
  EXPECT_EQ(storageBlock()["configured"], false);
}

// Walks one account through a first place, an adoption, a refused change, a confirmation and a
// move to another kind. The location id in force and the length of the deletion queue carry over
// from step to step.
TEST_F(OwnStorage, DeviceHeldSavesWithNewPlaceAndAdopt) {
  const Answer first = saveDevice(json{{"storageKind", "webdav"}, {"locationId", "place-1"}, {"newPlace", true}});
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.data()["configuration"]["displayHost"], "nas.local");
  EXPECT_EQ(first.data()["configuration"]["credentialsOnDevice"], true);
  EXPECT_EQ(first.data()["configuration"]["locationId"], "place-1");
  EXPECT_EQ(manifestMedia(ann_, "beach")["needsReupload"], true) << "a new place holds none of the bytes";
  json block = storageBlock();
  // Compares the whole object, so a key added to the status block fails here too until it is
  // listed.
  EXPECT_EQ(block, (json{{"ownStorage", true},
                         {"kind", "webdav"},
                         {"configured", true},
                         {"sharing", false},
                         {"pendingDeletions", 0},
                         {"locationId", "place-1"}}));

  // Own-storage uploads, download targets and deletions follow it.
  const Answer started = call("POST", "/sync/uploads/initiate",
                              json{{"clientMediaId", "dune"},
                                   {"clientAlbumId", "trip"},
                                   {"originalFilename", "dune.jpg"},
                                   {"mediaKind", "image"},
                                   {"sizeBytes", 4},
                                   {"clientUpdatedAt", "2026-05-01T10:00:00Z"},
                                   {"locationId", "place-1"}},
                              ann_.token);
  ASSERT_EQ(started.status, 200) << started.text;
  // With the credentials on the device, the service has no address to hand out. The client gets
  // the object key and the storage kind instead, and must reach the place itself.
  EXPECT_TRUE(started.data()["uploadUrl"].is_null());
  EXPECT_EQ(started.data()["storageKind"], "webdav");
  // Kept for the download target below, which must name the same object that the upload was given.
  const std::string objectKey = started.data()["objectKey"];
  ASSERT_EQ(
      call("POST", "/sync/uploads/complete", json{{"uploadSessionId", started.data()["uploadSessionId"]}}, ann_.token)
          .status,
      200);
  // The inner braces make a JSON array with one id, not a plain string.
  const Answer target = call("POST", "/sync/media/download-urls", json{{"clientMediaIds", {"dune"}}}, ann_.token);
  EXPECT_TRUE(target.data()["urls"][0]["url"].is_null());
  EXPECT_EQ(target.data()["urls"][0]["objectKey"], objectKey);
  EXPECT_EQ(target.data()["urls"][0]["storageKind"], "webdav");
  ASSERT_EQ(call("DELETE", "/sync/media/dune", std::string(), ann_.token).status, 200);
  // The service can't remove the bytes from a place whose credentials it lacks, so the deletion
  // waits in the queue. The count of one is what the adoption must preserve.
  EXPECT_EQ(storageBlock()["pendingDeletions"], 1);

  // The same place found under another marker id: adopted, deletions go along, nothing is uploaded again.
  state().with([&](ServiceData& data) {
    SyncState& sync = data.area<SyncState>();
    // This is a copy of the row, so the change takes effect only through putMedia. The flag is
    // lowered by hand because the first save raised it; otherwise the check after the adoption
    // couldn't tell whether adopting had raised it again.
    SyncMediaRow row = sync.library(ann_.id).media.at("beach");
    row.needsReupload = false;
    sync.putMedia(ann_.id, row, data.now());
  });
  const Answer adopted = saveDevice(json{{"storageKind", "webdav"}, {"locationId", "place-2"}, {"adopt", true}});
  ASSERT_EQ(adopted.status, 200) << adopted.text;
  block = storageBlock();
  EXPECT_EQ(block["locationId"], "place-2");
  // The deletion of "dune" was queued under place-1 and still counts under place-2.
  EXPECT_EQ(block["pendingDeletions"], 1);
  EXPECT_EQ(manifestMedia(ann_, "beach")["needsReupload"], false);

  // Without a flag the device may only confirm the place on record.
  EXPECT_EQ(saveDevice(json{{"storageKind", "webdav"}, {"locationId", "place-3"}}).status, 409);
  // Passing with place-2 also shows that the refused place-3 did not replace the location on
  // record.
  EXPECT_EQ(saveDevice(json{{"storageKind", "webdav"}, {"locationId", "place-2"}}).status, 200);

  // Another server: a new place, whose queue starts empty.
  const Answer moved = saveDevice(json{{"storageKind", "sftp"}, {"locationId", "place-4"}, {"newPlace", true}});
  ASSERT_EQ(moved.status, 200);
  block = storageBlock();
  EXPECT_EQ(block["kind"], "sftp");
  EXPECT_EQ(block["pendingDeletions"], 0);
  // The flag was false after the adoption, so it is this move that raised it.
  EXPECT_EQ(manifestMedia(ann_, "beach")["needsReupload"], true);
}

// Sends saves that must be refused, then looks once at the end for any trace of them. A body that
// slipped through would show up in the configuration, the status block or the manifest.
TEST_F(OwnStorage, BadSavesAnswerFieldErrorsAndChangeNothing) {
  struct Case {
    const char* name;
    // Holds raw text and not a JSON value, because the malformed case could not be expressed
    // otherwise.
    std::string body;
    const char* field;
  };
  // Apart from the malformed body, the rows break one rule at a time, so the expected field is
  // unambiguous. Kinds are matched with their case, so "WebDAV" is as unknown as "ftp", and the
  // text "yes" does not count as true.
  const std::vector<Case> cases = {
      {"malformed", "{\"storageKind\":", "body"},
      {"no kind", json{{"displayHost", "x"}}.dump(), "storageKind"},
      {"unknown kind", json{{"storageKind", "ftp"}, {"deviceVerified", true}}.dump(), "storageKind"},
      {"kind in capitals", json{{"storageKind", "WebDAV"}, {"deviceVerified", true}}.dump(), "storageKind"},
      {"no device check", json{{"storageKind", "sftp"}, {"displayHost", "x"}}.dump(), "deviceVerified"},
      {"check a text", json{{"storageKind", "sftp"}, {"deviceVerified", "yes"}}.dump(), "deviceVerified"},
      {"both flags",
       json{{"storageKind", "sftp"}, {"deviceVerified", true}, {"locationId", "p"}, {"newPlace", true}, {"adopt", true}}
           .dump(),
       "adopt"},
      {"adopt nothing",
       json{{"storageKind", "sftp"}, {"deviceVerified", true}, {"locationId", "p"}, {"adopt", true}}.dump(), "adopt"},
      {"unsafe location", json{{"storageKind", "sftp"}, {"deviceVerified", true}, {"locationId", "../x"}}.dump(),
       "locationId"},
      {"s3 without bucket",
       json{{"storageKind", "s3"}, {"endpoint", "e"}, {"accessKey", "a"}, {"secretKey", "s"}}.dump(), "bucket"},
      {"s3 path style a text",
       json{{"storageKind", "s3"},
            {"endpoint", "e"},
            {"bucket", "b"},
            {"accessKey", "a"},
            {"secretKey", "s"},
            {"usePathStyle", "yes"}}
           .dump(),
       "usePathStyle"},
  };
  for (const auto& c : cases) {
    const Answer answer = call("PUT", "/account/storage", c.body, ann_.token);
    EXPECT_EQ(answer.status, 422) << c.name << ": " << answer.text;
    // Only the presence of the expected field is tested; further fields in the errors would not
    // fail the case.
    EXPECT_TRUE(answer.body["errors"].contains(c.field)) << c.name << ": " << answer.text;
  }
  EXPECT_TRUE(call("GET", "/account/storage", std::string(), ann_.token).data()["configuration"].is_null());
  EXPECT_EQ(storageBlock()["ownStorage"], false);
  EXPECT_EQ(manifestMedia(ann_, "beach")["needsReupload"], false);
  // With nothing configured there is nothing to verify, which is answered with 422 and not with
  // success.
  EXPECT_EQ(call("POST", "/account/storage/verify", std::string("{}"), ann_.token).status, 422);
}

}  // namespace
}  // namespace lumarex::test_service
