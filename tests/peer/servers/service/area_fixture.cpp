/*
 * Drives the service's API for the area tests: accounts are seeded straight into the service's
 * state, while albums, uploads and manifest reads go over raw HTTPS. The JSON requests funnel
 * through the string form of call(), which adds the "/api" prefix and the token of the Person that
 * signUp() returned. Upload bytes and handed-out URLs bypass call(), because those URLs already
 * carry their full path and take no bearer token. SetUp() must have run first, since it freezes
 * the clock that later timestamps are read from.
 */
#include "area_fixture.hpp"

#include <gtest/gtest.h>

namespace lumarex::test_service {

using nlohmann::json;

void AreaFixture::SetUp() {
  TestServiceFixture::SetUp();
  state().with([&](ServiceData& data) { data.clock.freezeAt(start_); });
}

AreaFixture::Answer AreaFixture::call(const std::string& method, const std::string& path, const std::string& body,
                                      const std::string& token) {
  const RawAnswer raw = rawHttps(service().port(), service().caFile(), method, "/api" + path, body, token);
  // With exceptions off, a body that is not JSON becomes a discarded value instead of throwing, so
  // data() answers null and the text stays available for messages.
  return Answer{raw.status, json::parse(raw.body, nullptr, false), raw.body};
}

AreaFixture::Answer AreaFixture::call(const std::string& method, const std::string& path, const json& body,
                                      const std::string& token) {
  return call(method, path, body.dump(), token);
}

AreaFixture::Person AreaFixture::signUp(const std::string& email, const std::string& name) {
  SeededAccount seeded;
  seeded.email = email;
  seeded.name = name;
  seeded.syncEnabled = true;
  Person person;
  person.email = email;
  person.token = state().createSignedInAccount(seeded, "laptop");
  // Only the id is copied out while the state is held, so no pointer to the account outlives the
  // callback.
  person.id = state().with([&](ServiceData& data) { return data.accountByEmail(email)->id; });
  return person;
}

void AreaFixture::putAlbum(const Person& person, const std::string& clientAlbumId, const std::string& title) {
  // The timestamp comes from the service's own clock, so it follows a test that moves the frozen
  // time.
  const Answer answer = call("PUT", "/sync/albums",
                             json{{"clientAlbumId", clientAlbumId},
                                  {"title", title},
                                  {"clientUpdatedAt", isoUtc(state().with([](ServiceData& d) { return d.now(); }))}},
                             person.token);
  ASSERT_EQ(answer.status, 200) << answer.text;
}

AreaFixture::Answer AreaFixture::upload(const Person& person, const std::string& clientMediaId,
                                        const std::string& clientAlbumId, const std::string& bytes,
                                        const std::string& mediaKind) {
  const Answer started = call("POST", "/sync/uploads/initiate",
                              json{{"clientMediaId", clientMediaId},
                                   {"clientAlbumId", clientAlbumId},
                                   {"originalFilename", clientMediaId + (mediaKind == "video" ? ".mp4" : ".jpg")},
                                   {"mediaKind", mediaKind},
                                   {"mimeType", "application/octet-stream"},
                                   {"sizeBytes", bytes.size()},
                                   {"clientUpdatedAt", "2026-05-01T10:00:00Z"}},
                              person.token);
  // A refused start is returned as it is, so a test can check the refusal; no bytes are sent then.
  if (started.status != 200) return started;
  const std::string url = started.data()["uploadUrl"];
  const std::string path = url.substr(url.find('/', std::string("https://").size()));
  const std::string request =
      "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
      "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes;
  const RawAnswer put = rawHttpsExchange(service().port(), service().caFile(), request);
  // This is EXPECT because ASSERT cannot be used in a function that returns a value; the complete
  // call still follows a failed PUT.
  EXPECT_EQ(put.status, 200) << put.body;
  return call("POST", "/sync/uploads/complete", json{{"uploadSessionId", started.data()["uploadSessionId"]}},
              person.token);
}

RawAnswer AreaFixture::fetchUrl(const std::string& url) {
  const std::string origin = service().origin();
  EXPECT_EQ(url.rfind(origin + "/", 0), 0u) << url;
  return rawHttps(service().port(), service().caFile(), "GET", url.substr(origin.size()));
}

json AreaFixture::manifestAlbum(const Person& person, const std::string& clientAlbumId) {
  const Answer answer = call("GET", "/sync/manifest", std::string(), person.token);
  for (const auto& row : answer.data()["albums"]) {
    if (row["clientAlbumId"] == clientAlbumId) return row;
  }
  // A null JSON value tells the caller that no row has this id.
  return nullptr;
}

json AreaFixture::manifestMedia(const Person& person, const std::string& clientMediaId) {
  const Answer answer = call("GET", "/sync/manifest", std::string(), person.token);
  for (const auto& row : answer.data()["media"]) {
    if (row["clientMediaId"] == clientMediaId) return row;
  }
  return nullptr;
}

}  // namespace lumarex::test_service
