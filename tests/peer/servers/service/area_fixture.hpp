#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "raw_https.hpp"
#include "service/test_service_fixture.hpp"

namespace lumarex::test_service {

// Calls on the API over raw HTTPS for the tests of the sharing, public-link,
// own-storage and shared-activity areas, with the accounts they need.
class AreaFixture : public TestServiceFixture {
 protected:
  struct Answer {
    int status = 0;
    nlohmann::json body;  // discarded when the answer is no JSON
    std::string text;
    const nlohmann::json& data() const {
      static const nlohmann::json none;
      return body.is_object() && body.contains("data") ? body["data"] : none;
    }
  };
  struct Person {
    std::int64_t id = 0;
    std::string email;
    std::string token;
  };

  void SetUp() override;

  // `path` is under "/api"; `body` is sent as given.
  Answer call(const std::string& method, const std::string& path, const std::string& body = {},
              const std::string& token = {});
  Answer call(const std::string& method, const std::string& path, const nlohmann::json& body, const std::string& token);

  Person signUp(const std::string& email, const std::string& name);
  // An album of the person's library, written over the API.
  void putAlbum(const Person& person, const std::string& clientAlbumId, const std::string& title);
  // Initiate, signed PUT of the bytes and complete, as the app uploads.
  Answer upload(const Person& person, const std::string& clientMediaId, const std::string& clientAlbumId,
                const std::string& bytes, const std::string& mediaKind = "image");
  // A signed GET of a URL the service handed out; the body it answered.
  RawAnswer fetchUrl(const std::string& url);
  // The whole manifest of the person as one window, rows by id.
  nlohmann::json manifestAlbum(const Person& person, const std::string& clientAlbumId);
  nlohmann::json manifestMedia(const Person& person, const std::string& clientMediaId);

  TimePoint start_ = *parseIsoUtc("2026-06-01T12:00:00Z");
};

}  // namespace lumarex::test_service
