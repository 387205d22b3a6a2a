// Uploads and downloads of the sync area over raw HTTPS and curl: initiate,
// the signed PUT, complete, download URLs and the signed GET.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "raw_https.hpp"
#include "service/sync_state.hpp"
#include "service/test_service_fixture.hpp"

namespace lumarex::test_service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Each pass prints two digits and a terminating NUL, which is why the limit is 3. The next pass
// overwrites that NUL, and the last one lands in the extra byte of hex. A byte of value 10 becomes
// "0a", so the result is always 64 lowercase digits.
std::string sha256Hex(const std::string& bytes) {
  unsigned char sum[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sum);
  char hex[2 * SHA256_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
  return hex;
}

// Equal seeds give equal bytes on every run, because the standard fixes the output of mt19937, so
// a failure can be repeated. The cast keeps the low eight bits of each number.
std::string randomBytesOf(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

class Transfers : public TestServiceFixture {
 protected:
  // The base fixture has to be set up first, since state() is used right after it. The account is
  // found again by its e-mail to get the id, which the tests need when they change sync state
  // directly instead of through the API.
  void SetUp() override {
    TestServiceFixture::SetUp();
    SeededAccount seeded;
    seeded.email = "up@example.org";
    seeded.syncEnabled = true;
    token_ = state().createSignedInAccount(seeded, "laptop");
    accountId_ = state().with([](ServiceData& data) { return data.accountByEmail("up@example.org")->id; });
  }

  // Sends one API request signed in with token_. A null body goes out as an empty one. A wrong
  // status is recorded without stopping the test, and an answer that is not JSON comes back as a
  // discarded value instead of throwing here.
  json call(const std::string& method, const std::string& path, const json& body, int expectedStatus) {
    const RawAnswer answer = rawHttps(service().port(), service().caFile(), method, "/api" + path,
                                      body.is_null() ? std::string() : body.dump(), token_);
    EXPECT_EQ(answer.status, expectedStatus) << method << " " << path << ": " << answer.body;
    return json::parse(answer.body, nullptr, false);
  }

  // Size and checksum are computed from the given bytes, so an unchanged body describes them
  // truthfully. Tests that need a refusal alter single fields afterwards.
  json initiateBody(const std::string& id, const std::string& bytes) {
    return json{{"clientAlbumId", "album1"},
                {"clientMediaId", id},
                {"originalFilename", "a.jpg"},
                {"mediaKind", "image"},
                {"mimeType", "image/jpeg"},
                {"sizeBytes", bytes.size()},
                {"checksumSha256", sha256Hex(bytes)},
                {"quickHash", nullptr},
                {"clientUpdatedAt", "2026-06-01T10:00:00Z"}};
  }

  json initiate(const std::string& id, const std::string& bytes) {
    return call("POST", "/sync/uploads/initiate", initiateBody(id, bytes), 200)["data"];
  }

  // The path and query of a signed URL of this service.
  std::string pathOf(const std::string& url) { return url.substr(service().origin().size()); }

  // The stream is a temporary that closes at the end of its statement, so the whole file is on
  // disk before the path is returned and curl opens it.
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto file = dir() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // Passes no token: the signed URL alone has to authorize the upload. The default type equals the
  // mimeType in initiateBody(), and a PUT with another type is expected to fail with 403.
  CurlAnswer put(const json& target, const std::filesystem::path& file, const std::string& contentType = "image/jpeg") {
    return curlWith(service().caFile(), target["uploadUrl"],
                    {"--upload-file", file.string(), "--header", "Content-Type: " + contentType});
  }

  std::string token_;
  std::int64_t accountId_ = 0;
};

TEST_F(Transfers, AnUploadComesBackThroughADownloadUrl) {
  const std::string bytes = randomBytesOf(300000, 1);
  const json target = initiate("m1", bytes);
  EXPECT_EQ(target["clientMediaId"], "m1");
  EXPECT_EQ(target["storageKind"], "s3");
  EXPECT_EQ(target["uploadHeaders"]["Content-Type"], "image/jpeg");
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(target["uploadUrl"].get<std::string>().rfind(service().origin() + "/blob/", 0), 0u);
  ASSERT_EQ(put(target, write("m1.jpg", bytes)).status, 200);

  const json row =
      call("POST", "/sync/uploads/complete", {{"uploadSessionId", target["uploadSessionId"]}}, 200)["data"];
  EXPECT_EQ(row["clientMediaId"], "m1");
  EXPECT_EQ(row["checksumSha256"], sha256Hex(bytes));
  EXPECT_EQ(row["sizeBytes"], bytes.size());

  // The inner braces become an array because their elements are plain strings. nlohmann::json
  // builds an object only when each element is itself a pair starting with a string, as the outer
  // braces have here.
  const json links = call("POST", "/sync/media/download-urls", {{"clientMediaIds", {"m1", "nope"}}}, 200)["data"];
  ASSERT_EQ(links["urls"].size(), 1u);
  EXPECT_EQ(links["unavailable"], json::parse(R"([{"clientMediaId":"nope","reason":"not_found"}])"));
  // No token is passed, so the signature in the URL has to be enough for the download.
  const RawAnswer got = rawHttps(service().port(), service().caFile(), "GET", pathOf(links["urls"][0]["url"]));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.contentLength, bytes.size());
  EXPECT_TRUE(got.body == bytes);

  // The log is searched by method and path alone, so the query with the signature is cut off at
  // the question mark.
  const auto putLog =
      service().log().calls("PUT " + pathOf(target["uploadUrl"]).substr(0, pathOf(target["uploadUrl"]).find('?')));
  ASSERT_EQ(putLog.size(), 1u);
  EXPECT_EQ(putLog[0].bytesIn, bytes.size());
  // The PUT carried no token, yet its entry must name the device whose session initiated the
  // upload.
  EXPECT_EQ(putLog[0].device, "laptop");
  EXPECT_TRUE(putLog[0].body.empty());
}

TEST_F(Transfers, A64MiBUploadComesBackByteForByte) {
  const std::string bytes = randomBytesOf(64u << 20, 2);
  const json target = initiate("big", bytes);
  ASSERT_EQ(put(target, write("big.bin", bytes)).status, 200);
  call("POST", "/sync/uploads/complete", {{"uploadSessionId", target["uploadSessionId"]}}, 200);
  const json links = call("POST", "/sync/media/download-urls", {{"clientMediaIds", {"big"}}}, 200)["data"];
  const auto copy = dir() / "copy.bin";
  ASSERT_EQ(curlWith(service().caFile(), links["urls"][0]["url"], {"--output", copy.string()}).status, 200);
  std::ifstream in(copy, std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back.size(), bytes.size());
  // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would try to print both
  // strings of 67,108,864 bytes.
  EXPECT_TRUE(back == bytes);
}

// Each line in headers must bring its own CRLF, because the one added here is the blank line that
// ends the head. The body is sent exactly as given and no length is derived from it, so a case can
// choose its own framing.
std::string putRequest(const std::string& pathAndQuery, const std::string& headers, const std::string& body) {
  return "PUT " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// Every case starts from a valid initiate and spoils one thing about the PUT. The refusal status
// alone does not show that nothing was kept, so the loop also tries to complete the session.
TEST_F(Transfers, BadSignedPutsStoreNothing) {
  const std::string bytes = randomBytesOf(1000, 3);
  const auto send = [&](const json& target, const std::string& pathAndQuery, const std::string& headers,
                        const std::string& body) {
    (void)target;
    return rawHttpsExchange(service().port(), service().caFile(), putRequest(pathAndQuery, headers, body));
  };
  const std::string good = "Content-Type: image/jpeg\r\nContent-Length: 1000\r\n";
  struct Case {
    const char* name;
    int status;
    std::function<RawAnswer(const json&)> run;
  };
  const std::vector<Case> cases = {
      {"tampered", 403,
       [&](const json& target) {
         std::string path = pathOf(target["uploadUrl"]);
         // Replaces the last character by one that surely differs and keeps the length: a final
         // "0" becomes "1", and anything else, such as "f", becomes "0".
         path.back() = path.back() == '0' ? '1' : '0';
         return send(target, path, good, bytes);
       }},
      {"expired", 403,
       [&](const json& target) {
         // Moves the service's own clock, so the URL expires without any waiting. It must happen
         // after initiate, which the loop has already called by then.
         state().with([](ServiceData& data) { data.clock.advance(std::chrono::minutes(16)); });
         return send(target, pathOf(target["uploadUrl"]), good, bytes);
       }},
      {"short length", 400,
       [&](const json& target) {
         // Header and body agree on 999 bytes, so the request is sound HTTP. It is refused because
         // initiate announced 1000.
         return send(target, pathOf(target["uploadUrl"]), "Content-Type: image/jpeg\r\nContent-Length: 999\r\n",
                     bytes.substr(0, 999));
       }},
      {"chunked", 400,
       [&](const json& target) {
         std::ostringstream chunked;
         // One chunk with its size in hex, 3e8 for 1000 bytes, then the zero chunk that ends the
         // body. The framing is valid, so the 400 is about chunked uploads as such.
         chunked << std::hex << bytes.size() << "\r\n" << bytes << "\r\n0\r\n\r\n";
         return send(target, pathOf(target["uploadUrl"]), "Content-Type: image/jpeg\r\nTransfer-Encoding: chunked\r\n",
                     chunked.str());
       }},
      {"other content type", 403,
       [&](const json& target) {
         return send(target, pathOf(target["uploadUrl"]), "Content-Type: text/plain\r\nContent-Length: 1000\r\n",
                     bytes);
       }},
  };
  for (const Case& c : cases) {
    // Cases must not see each other's sessions or the clock moved by the expired case. token_ is
    // replaced because call() reads it, while accountId_ keeps its value from SetUp() and is not
    // used in this test.
    reset();
    SeededAccount seeded;
    seeded.email = "up@example.org";
    token_ = state().createSignedInAccount(seeded, "laptop");
    const json target = initiate("m1", bytes);
    const RawAnswer answer = c.run(target);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    const json refused = call("POST", "/sync/uploads/complete", {{"uploadSessionId", target["uploadSessionId"]}}, 422);
    EXPECT_TRUE(refused["errors"].contains("uploadSessionId")) << c.name;
  }
}

TEST_F(Transfers, CompleteRefusesBytesThatDoNotMatchTheChecksum) {
  const std::string bytes = randomBytesOf(2000, 4);
  json body = initiateBody("m1", bytes);
  // Only the checksum is wrong and the size still fits, so the PUT itself succeeds with 200. The
  // mismatch comes out at complete, and the item must not become downloadable afterwards.
  body["checksumSha256"] = sha256Hex("something else");
  const json target = call("POST", "/sync/uploads/initiate", body, 200)["data"];
  ASSERT_EQ(put(target, write("m1.bin", bytes)).status, 200);
  const json refused = call("POST", "/sync/uploads/complete", {{"uploadSessionId", target["uploadSessionId"]}}, 422);
  EXPECT_EQ(refused["code"], "checksum_mismatch");
  EXPECT_TRUE(call("POST", "/sync/media/download-urls", {{"clientMediaIds", {"m1"}}}, 200)["data"]["urls"].empty());
}

TEST_F(Transfers, InitiateRefusals) {
  const std::string bytes = "0123456789";
  const auto seedLive = [&] {
    state().with([&](ServiceData& data) {
      SyncMediaRow row;
      row.clientMediaId = "m1";
      row.clientAlbumId = "album1";
      row.sizeBytes = 10;
      data.area<SyncState>().putMedia(accountId_, row, data.now());
    });
  };
  // For each case, arrange prepares the library and account, change edits an otherwise valid
  // request, and expect looks at the refusal after call() has checked its status.
  struct Case {
    const char* name;
    std::function<void(SyncLibrary&, Account&)> arrange;
    std::function<void(json&)> change;
    int status;
    std::function<void(const json&)> expect;
  };
  const auto none = [](SyncLibrary&, Account&) {};
  const auto same = [](json&) {};
  // The upload is 10 bytes long, and the limits are chosen around that: a maximum of 9 is one byte
  // too small.
  const std::vector<Case> cases = {
      {"too large", [](SyncLibrary& library, Account&) { library.maxUploadBytes = 9; }, same, 413,
       [](const json& body) { EXPECT_EQ(body["code"], "file_too_large"); }},
      {"location mismatch",
       [](SyncLibrary& library, Account&) {
         library.storage = SyncStorage{true, "webdav", true, true, "loc-1"};
       },
       [](json& body) { body["locationId"] = "loc-2"; }, 409,
       [](const json& body) { EXPECT_EQ(body["reason"], "storage_location_mismatch"); }},
      {"own storage not configured",
       [](SyncLibrary& library, Account&) {
         library.storage = SyncStorage{true, "webdav", false, true, {}};
       },
       same, 422, [](const json& body) { EXPECT_FALSE(body["errors"]["storage"].empty()); }},
      {"storage full",
       [](SyncLibrary& library, Account& account) {
         account.storageQuotaGb = 1;
         // Leaves 5 bytes of 2^30 free, as 1,073,741,819 are counted as used, so the 10-byte
         // upload does not fit.
         library.usedBytesOverride = (1LL << 30) - 5;
       },
       same, 507, [](const json&) {}},
      {"view-only album",
       [&](SyncLibrary& library, Account&) {
         SyncAlbumRow album;
         // Has to be the clientAlbumId that initiateBody() sends, or the viewer role would not
         // concern this upload.
         album.clientAlbumId = "album1";
         album.sharedRole = "viewer";
         library.albums["album1"] = album;
       },
       same, 403, [](const json& body) { EXPECT_EQ(body["code"], "album_view_only"); }},
      {"unsafe id", none, [](json& body) { body["clientMediaId"] = "../x"; }, 422,
       [](const json& body) { EXPECT_TRUE(body["errors"].contains("clientMediaId")); }},
      {"size as text", none, [](json& body) { body["sizeBytes"] = "10"; }, 422,
       [](const json& body) { EXPECT_TRUE(body["errors"].contains("sizeBytes")); }},
  };
  for (const Case& c : cases) {
    state().with(
        [&](ServiceData& data) { c.arrange(data.area<SyncState>().library(accountId_), *data.account(accountId_)); });
    json body = initiateBody("m1", bytes);
    c.change(body);
    const json answer = call("POST", "/sync/uploads/initiate", body, c.status);
    SCOPED_TRACE(c.name);
    c.expect(answer);
    // Undoes arrange before the next case. The quota sits on the account and not in the sync
    // state, so it is put back separately, and the initiates after the loop must succeed with it
    // at 0.
    state().with([&](ServiceData& data) {
      data.area<SyncState>().reset();
      data.account(accountId_)->storageQuotaGb = 0;
    });
  }

  // An existing item: a conflict carrying its row when a new item was
  // asked for, a fresh session (a replacement) when not.
  seedLive();
  // The row seeded just before has the same id as this body, and the loop's resets are over, so it
  // is still there for all three requests below.
  json body = initiateBody("m1", bytes);
  body["expectNew"] = true;
  const json conflict = call("POST", "/sync/uploads/initiate", body, 409);
  EXPECT_EQ(conflict["data"]["clientMediaId"], "m1");
  body.erase("expectNew");
  const json first = call("POST", "/sync/uploads/initiate", body, 200)["data"];
  const json second = call("POST", "/sync/uploads/initiate", body, 200)["data"];
  EXPECT_NE(first["uploadSessionId"], second["uploadSessionId"]);
}

TEST_F(Transfers, OwnStorageUploadsGoByObjectKey) {
  state().with([&](ServiceData& data) {
    data.area<SyncState>().library(accountId_).storage = SyncStorage{true, "webdav", true, true, "loc-1"};
  });
  json body = initiateBody("m1", "abc");
  // Must equal the location configured above, since a different one is answered with 409, as
  // InitiateRefusals shows.
  body["locationId"] = "loc-1";
  const json target = call("POST", "/sync/uploads/initiate", body, 200)["data"];
  // With the user's own storage there is nothing to PUT to the service, so the device gets an
  // object key in place of a URL. The same key must come back in the download answer and in the
  // deletion queue.
  EXPECT_TRUE(target["uploadUrl"].is_null());
  EXPECT_EQ(target["storageKind"], "webdav");
  const std::string objectKey = target["objectKey"];
  EXPECT_FALSE(objectKey.empty());
  // The bytes went to the user's storage; the service takes the device's word.
  call("POST", "/sync/uploads/complete", {{"uploadSessionId", target["uploadSessionId"]}}, 200);
  const json link = call("POST", "/sync/media/download-urls", {{"clientMediaIds", {"m1"}}}, 200)["data"]["urls"][0];
  EXPECT_TRUE(link["url"].is_null());
  EXPECT_EQ(link["objectKey"], objectKey);
  EXPECT_EQ(link["storageKind"], "webdav");
  call("DELETE", "/sync/media/m1", nullptr, 200);
  // Deleting the item queues its object for removal from that location. This answer carries its
  // list at the top level, not under "data".
  const json queue = call("GET", "/sync/storage-deletions?locationId=loc-1", nullptr, 200);
  ASSERT_EQ(queue["deletions"].size(), 1u);
  EXPECT_EQ(queue["deletions"][0]["objectKey"], objectKey);
}

TEST_F(Transfers, DownloadUrlsTakeAtMostAHundredIds) {
  json ids = json::array();
  for (int i = 0; i < 101; ++i) ids.push_back("m" + std::to_string(i));
  call("POST", "/sync/media/download-urls", {{"clientMediaIds", ids}}, 422);
  // Dropping m0 leaves m1 to m100, exactly the hundred allowed. None of them exists, so all
  // hundred come back as unavailable in a successful answer.
  ids.erase(ids.begin());
  const json data = call("POST", "/sync/media/download-urls", {{"clientMediaIds", ids}}, 200)["data"];
  EXPECT_EQ(data["unavailable"].size(), 100u);
  // A malformed id fails the whole request, unlike an unknown one, which is merely listed as
  // unavailable.
  call("POST", "/sync/media/download-urls", {{"clientMediaIds", {"a/b"}}}, 422);
}

TEST_F(Transfers, DeletedItemsAreUnavailableAndTheirUrlsExpire) {
  const std::string bytes = randomBytesOf(500, 5);
  const json target = initiate("m1", bytes);
  ASSERT_EQ(put(target, write("m1.bin", bytes)).status, 200);
  call("POST", "/sync/uploads/complete", {{"uploadSessionId", target["uploadSessionId"]}}, 200);
  const std::string url =
      call("POST", "/sync/media/download-urls", {{"clientMediaIds", {"m1"}}}, 200)["data"]["urls"][0]["url"];
  // The item still exists at this point, so the 403 comes from the URL's age and not from the
  // deletion that follows.
  state().with([](ServiceData& data) { data.clock.advance(std::chrono::minutes(16)); });
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "GET", pathOf(url)).status, 403);
  state().with([&](ServiceData& data) { data.area<SyncState>().deleteMedia(accountId_, "m1", data.now()); });
  const json data = call("POST", "/sync/media/download-urls", {{"clientMediaIds", {"m1"}}}, 200)["data"];
  // A deleted item is told apart from an id that was never there, which gets "not_found".
  EXPECT_EQ(data["unavailable"][0]["reason"], "deleted");
}

}  // namespace
}  // namespace lumarex::test_service
