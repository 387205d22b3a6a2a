/*
 * Checks how an override address and a CA file may replace the built-in service address, which
 * addresses a service request accepts, and how API paths and queries are put together.
 * ServiceEndpoint::resolve takes the build address, the override and the CA path and answers an
 * endpoint with an optional warning; the tests read both, since a refused override falls back to
 * the build address instead of throwing. The fixture gives the override tests a real folder and CA
 * file, because the outcome depends on what is on disk. The other tests need no files and compare
 * returned strings and thrown errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/api/api.hpp"
#include "services/http/service_endpoint.hpp"
#include "services/http/service_url.hpp"

namespace lumarex {
namespace {

// The .invalid domain is reserved and does not resolve, so this address cannot reach a real host.
constexpr const char* kBuild = "https://api.lumarex.invalid";

class OverrideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("lumarex-endpoint-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    ca_ = (folder_ / "ca.pem").string();
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test looks at it. Its text is no certificate, yet the override is taken with it.
    std::ofstream(ca_) << "not checked here";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string ca_;
};

TEST_F(OverrideTest, TakesOnlyHttpsOnLoopbackWithARegularCaFile) {
  struct Case {
    const char* url;
    bool caFileExists;
    bool taken;
  } cases[] = {
      {"https://127.0.0.1:8443/api", true, true},
      {"https://127.0.0.1:8443", true, true},
      {"https://[::1]:8443/api", true, true},
      {"http://127.0.0.1:8443/api", true, false},
      {"https://example.org/api", true, false},
      {"https://localhost:8443/api", true, false},
      {"https://127.0.0.2:8443/api", true, false},
      {"https://127.0.0.1:8443/elsewhere", true, false},
      {"https://user@127.0.0.1:8443/api", true, false},
      {"https://127.0.0.1:8443/api", false, false},
      {"not a url", true, false},
  };
  for (const auto& c : cases) {
    // Nothing creates this file, so its path stands for a CA file that is set but absent.
    const std::string missing = (folder_ / "missing.pem").string();
    const auto resolved = ServiceEndpoint::resolve(kBuild, c.url, c.caFileExists ? ca_.c_str() : missing.c_str());
    EXPECT_EQ(resolved.warning.has_value(), !c.taken) << c.url;
    if (c.taken) {
      EXPECT_NE(resolved.endpoint.baseUrl(), kBuild) << c.url;
      // The CA file is looked up by a full request URL, and the answer must be the very path that
      // was passed in.
      EXPECT_EQ(resolved.endpoint.caFileFor(resolved.endpoint.baseUrl() + "/api/auth/me"), ca_) << c.url;
    } else {
      EXPECT_EQ(resolved.endpoint.baseUrl(), kBuild) << c.url;
      // After a refusal the CA file must not apply even to the loopback address that was asked
      // for.
      EXPECT_FALSE(resolved.endpoint.caFileFor("https://127.0.0.1:8443/api").has_value()) << c.url;
    }
  }
}

TEST_F(OverrideTest, DirectoryIsNotACaFile) {
  // The folder exists, so a mere check for existence would let it pass.
  const auto resolved = ServiceEndpoint::resolve(kBuild, "https://127.0.0.1:8443/api", folder_.c_str());
  EXPECT_TRUE(resolved.warning.has_value());
  EXPECT_EQ(resolved.endpoint.baseUrl(), kBuild);
}

TEST_F(OverrideTest, TestCaIsTrustedOnlyForItsOrigin) {
  const auto resolved = ServiceEndpoint::resolve(kBuild, "https://127.0.0.1:8443/api", ca_.c_str());
  // Without this stop a fallback to the build address would let the two EXPECT_FALSE lines below
  // pass for the wrong reason.
  ASSERT_FALSE(resolved.warning);
  const auto& endpoint = resolved.endpoint;
  EXPECT_TRUE(endpoint.caFileFor("https://127.0.0.1:8443/api/x").has_value());
  // Scheme and host agree with the override and only the port differs, which already makes it
  // another origin.
  EXPECT_FALSE(endpoint.caFileFor("https://127.0.0.1:9443/api/x").has_value());
  EXPECT_FALSE(endpoint.caFileFor("https://storage.example.org/signed").has_value());
}

TEST(ServiceEndpoint, UnsetOverrideKeepsTheBuildValueSilently) {
  // Null for both means no override was asked for, which unlike a bad one gives no warning.
  const auto resolved = ServiceEndpoint::resolve(kBuild, nullptr, nullptr);
  EXPECT_FALSE(resolved.warning);
  EXPECT_EQ(resolved.endpoint.baseUrl(), kBuild);
  // uri() puts /api between the base address and the path it is given.
  EXPECT_EQ(Api(resolved.endpoint).uri("/auth/login"), "https://api.lumarex.invalid/api/auth/login");
}

TEST(RequireServiceUrl, AcceptsOnlyHttpsWithAHost) {
  // An accepted address comes back as it was written: the scheme is matched without regard to
  // case, but HTTPS is not lowered in the answer.
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://bucket.example.org/object?X-Signature=abc", true},
      {"HTTPS://bucket.example.org/object", true},
      {"http://bucket.example.org/object", false},
      {"file:///etc/passwd", false},
      {"ftp://bucket.example.org/object", false},
      {"https:///object", false},
      {"https://", false},
      {"//bucket.example.org/object", false},
      {"", false},
  };
  for (const auto& c : cases) {
    if (c.accepted) {
      EXPECT_EQ(requireServiceUrl(c.url), c.url);
    } else {
      EXPECT_THROW(requireServiceUrl(c.url), InvalidServiceUrl) << c.url;
    }
  }
}

TEST(Api, UriEncodesTheQueryAsAForm) {
  const Api api("https://h.invalid");
  // A space becomes +, while & and = inside a value are escaped so that they cannot split it: a
  // b&c=d goes out as a+b%26c%3Dd. Names are escaped too, ü as its two UTF-8 bytes C3 and BC.
  EXPECT_EQ(api.uri("/sync/manifest", {{"since", "a b&c=d"}, {"ü", "1"}}),
            "https://h.invalid/api/sync/manifest?since=a+b%26c%3Dd&%C3%BC=1");
  EXPECT_EQ(api.uri("/sync/status"), "https://h.invalid/api/sync/status");
}

TEST(Api, SyncIds) {
  // 120 characters is the longest identifier taken and 121 the first length refused. Slash and dot
  // are refused as well, so an identifier can neither add a path segment nor form a step to the
  // parent folder.
  EXPECT_TRUE(Api::isSafeSyncId(std::string(120, 'a')));
  EXPECT_FALSE(Api::isSafeSyncId(std::string(121, 'a')));
  EXPECT_FALSE(Api::isSafeSyncId(""));
  EXPECT_FALSE(Api::isSafeSyncId("a/b"));
  EXPECT_FALSE(Api::isSafeSyncId("a.b"));
  EXPECT_TRUE(Api::isSafeSyncId("Ab_9-"));
  EXPECT_EQ(Api::syncAlbum(std::string(120, 'z')), "/sync/albums/" + std::string(120, 'z'));
  EXPECT_EQ(Api::syncMediaItem("m-1"), "/sync/media/m-1");
  try {
    Api::syncAlbum("a/b");
    // Reached only when the call did not throw; without it a missing error would go unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const InvalidPathId& error) {
    EXPECT_EQ(error.argument(), "id");
    EXPECT_EQ(error.value(), "a/b");
    EXPECT_NE(std::string(error.what()).find("not a sync identifier"), std::string::npos);
  }
  EXPECT_THROW(Api::syncMediaItem(std::string(121, 'a')), InvalidPathId);
}

TEST(Api, OrdinaryIdsGoOutUnchanged) {
  EXPECT_EQ(Api::shareAlbumAccess("album-1"), "/shares/albums/album-1");
  EXPECT_EQ(Api::shareAlbumInvitations("7"), "/shares/albums/7/invitations");
  // The album id comes before the invitation id; the two numbers differ so that a swap would show.
  EXPECT_EQ(Api::shareAlbumInvitationRevoke("7", "9"), "/shares/albums/7/invitations/9");
  EXPECT_EQ(Api::shareAlbumInvitationResend("7", "9"), "/shares/albums/7/invitations/9/resend");
  EXPECT_EQ(Api::shareAlbumMemberRemove("7", "3"), "/shares/albums/7/members/3");
  EXPECT_EQ(Api::shareInvitationAccept("5"), "/shares/invitations/5/accept");
  EXPECT_EQ(Api::shareInvitationDecline("5"), "/shares/invitations/5/decline");
  EXPECT_EQ(Api::shareLinkUnlock(42), "/shares/links/42/unlock");
}

}  // namespace
}  // namespace lumarex
