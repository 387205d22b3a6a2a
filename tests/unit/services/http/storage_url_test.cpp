/*
 * Pins down which storage addresses are accepted, which origin is read from them, and when a CA
 * file may go with one. requireStorageUrl answers scheme, host and port or throws
 * InvalidStorageUrl; storageTestOrigin answers an optional instead, and its origin must equal the
 * one requireStorageUrl gives for the same address.
 */
#include "services/http/storage_url.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/http/service_url.hpp"

namespace lumarex {
namespace {

using namespace std::string_literals;

TEST(RequireStorageUrl, TakesHttpAndHttpsWithAHostAndNothingElse) {
  // User info is refused with or without a password, and a query even when nothing follows the
  // question mark. Space, tab, newline, DEL and a zero byte are each refused inside the path.
  struct Case {
    // A std::string and not a C string, because one row holds a zero byte that would cut a C
    // string short.
    std::string url;
    bool taken;
  } cases[] = {
      {"http://127.0.0.1:8080/dav/", true},
      {"https://dav.example.org/remote.php/dav/files/me/", true},
      {"HTTPS://Dav.Example.org/", true},
      {"https://[::1]:8443/", true},
      {"https://u:p@h/", false},
      {"https://u@h/", false},
      {"https://h/dav?x=1", false},
      {"https://h/dav?", false},
      {"https://h/dav#top", false},
      {"ftp://h/", false},
      {"file:///etc/", false},
      {"https:///dav/", false},
      {"h/dav/", false},
      {"https://h/a b", false},
      {"https://h/a\tb", false},
      {"https://h/a\nb", false},
      {"https://h/a\x7f", false},
      {"https://h/a"s + '\0' + "b", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.taken) {
      EXPECT_NO_THROW(requireStorageUrl(c.url));
    } else {
      EXPECT_THROW(requireStorageUrl(c.url), InvalidStorageUrl);
    }
  }
}

TEST(RequireStorageUrl, AnswersTheOrigin) {
  EXPECT_EQ(requireStorageUrl("http://127.0.0.1:8080/dav/"), (UrlOrigin{"http", "127.0.0.1", 8080}));
  // With no port in the address https gives 443. Scheme and host are lowered, so that different
  // spellings of one origin compare equal.
  EXPECT_EQ(requireStorageUrl("HTTPS://Dav.Example.org/x/"), (UrlOrigin{"https", "dav.example.org", 443}));
}

TEST(RequireStorageUrl, RefusalNeverNamesTheAddress) {
  try {
    requireStorageUrl("https://someone:hunter22@h/");
    // FAIL leaves the test at once, so an accepted address cannot pass by never reaching the
    // handler.
    FAIL() << "taken";
  } catch (const InvalidStorageUrl& refused) {
    EXPECT_EQ(std::string(refused.what()).find("hunter22"), std::string::npos);
  }
}

// The service's own check is not loosened by the storage policy.
TEST(RequireStorageUrl, ServiceAddressesStayHttpsOnly) {
  EXPECT_NO_THROW(requireStorageUrl("http://127.0.0.1:8080/dav/"));
  EXPECT_THROW(requireServiceUrl("http://127.0.0.1:8080/dav/"), InvalidServiceUrl);
}

TEST(StorageTestOrigin, OnlyHttpsOnLoopbackWithARegularCaFile) {
  const auto folder = std::filesystem::temp_directory_path() / ("lumarex-storage-ca-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Kept in a named string because the rows below hold its c_str(), which is valid only as long as
  // the string lives unchanged.
  const std::string ca = (folder / "ca.pem").string();
  std::ofstream(ca) << "not checked here";
  struct Case {
    const char* url;
    const char* caFile;
    bool taken;
  } cases[] = {
      {"https://127.0.0.1:8443/dav/", ca.c_str(), true},      {"https://[::1]:8443/", ca.c_str(), true},
      {"http://127.0.0.1:8443/dav/", ca.c_str(), false},      {"https://dav.example.org/", ca.c_str(), false},
      {"https://127.0.0.1:8443/dav/", nullptr, false},        {"https://127.0.0.1:8443/dav/", "", false},
      {"https://127.0.0.1:8443/dav/", folder.c_str(), false},
  };
  for (const auto& c : cases) {
    // A null path cannot be appended to a std::string, so the trace shows a word in its place.
    SCOPED_TRACE(c.url + std::string(" ") + (c.caFile ? c.caFile : "null"));
    const auto origin = storageTestOrigin(c.url, c.caFile);
    EXPECT_EQ(origin.has_value(), c.taken);
    if (origin) EXPECT_EQ(origin->origin, requireStorageUrl(c.url));
  }
  // No fixture tidies up here. The checks in the loop are EXPECT and carry on after a failure, so
  // a failed row still reaches this line.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumarex
