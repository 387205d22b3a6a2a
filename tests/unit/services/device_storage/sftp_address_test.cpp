// The SFTP address as people type it, the server path of each key, and the
// wording of connection failures.
#include "services/device_storage/sftp/sftp_address.hpp"

#include <gtest/gtest.h>

#include "services/device_storage/sftp/sftp_storage_exception.hpp"

namespace lumarex {
namespace {

TEST(SftpAddress, ParsesWhatPeopleType) {
  struct Case {
    const char* text;
    std::optional<SftpAddress> expected;
  };
  // The scheme may be left out and its case does not matter, the port defaults to 22, and a user
  // name, query or fragment is dropped. A path after "/~" is relative to the login folder, so it
  // is kept without a leading slash: "/~/photos/2024" gives "photos/2024". Repeated and trailing
  // slashes collapse, and a bare host gives an empty root. Control characters are looked for after
  // percent-decoding, which is why "%0A" is refused.
  const std::vector<Case> cases = {
      {"example.org/srv/photos", SftpAddress{"example.org", 22, "/srv/photos"}},
      {"  sftp://example.org/srv/photos  ", SftpAddress{"example.org", 22, "/srv/photos"}},
      {"SFTP://example.org:2222/srv", SftpAddress{"example.org", 2222, "/srv"}},
      {"sftp://user@example.org/~/photos/2024", SftpAddress{"example.org", 22, "photos/2024"}},
      {"example.org/~", SftpAddress{"example.org", 22, ""}},
      {"example.org", SftpAddress{"example.org", 22, ""}},
      {"example.org/", SftpAddress{"example.org", 22, ""}},
      {"example.org//srv///photos/", SftpAddress{"example.org", 22, "/srv/photos"}},
      {"example.org/my%20photos?x=1#top", SftpAddress{"example.org", 22, "/my photos"}},
      // A "%2F" is decoded inside its segment: the root is the same folder a
      // server would reach through "/a/b".
      {"example.org/a%2Fb", SftpAddress{"example.org", 22, "/a/b"}},
      {"sftp://[::1]:2200/data", SftpAddress{"::1", 2200, "/data"}},
      // A root cut at a NUL, or holding another control character, would
      // name another folder than the one typed.
      {"example.org/photos%00evil", std::nullopt},
      {"example.org/photos%0Aevil", std::nullopt},
      {"example.org/%7F", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https://example.org/srv", std::nullopt},
      {"sftp:///srv", std::nullopt},
      {"sftp://example.org:notaport/srv", std::nullopt},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(SftpAddress::parse(one.text), one.expected) << one.text;
  }
}

TEST(SftpAddress, PathsOfKeysUnderEachRoot) {
  struct Case {
    const char* root;
    const char* key;
    const char* path;
  };
  // An empty root must not add a slash: "/media/a.jpg" would start at the server's root instead of
  // the login folder. An empty key names the root itself, and doubled slashes inside a key
  // collapse.
  const std::vector<Case> cases = {
      {"/srv/photos", "media/a.jpg", "/srv/photos/media/a.jpg"},
      {"", "media/a.jpg", "media/a.jpg"},
      {"photos", "media/a.jpg", "photos/media/a.jpg"},
      {"/srv/photos", "", "/srv/photos"},
      {"/srv/photos", ".lumarex-location", "/srv/photos/.lumarex-location"},
      {"/srv", ".lumarex-probe-1//probe.txt", "/srv/.lumarex-probe-1/probe.txt"},
      {"", "", ""},
  };
  for (const Case& one : cases) {
    // The extra parentheses are required, because the preprocessor would take the commas inside
    // the braces as separators between macro arguments.
    EXPECT_EQ((SftpAddress{"h", 22, one.root}.pathFor(one.key)), one.path) << one.root << " + " << one.key;
  }
}

TEST(SftpAddress, FoldersToMakeOutermostFirst) {
  // The last segment of the key is the file, so it is left out. The root's own parents are listed
  // too, and the order matters because SFTP creates one folder level per request.
  EXPECT_EQ((SftpAddress{"h", 22, "/srv/photos"}.foldersFor("media/7/a.jpg")),
            (std::vector<std::string>{"/srv", "/srv/photos", "/srv/photos/media", "/srv/photos/media/7"}));
  EXPECT_EQ((SftpAddress{"h", 22, "photos"}.foldersFor("media/a.jpg")),
            (std::vector<std::string>{"photos", "photos/media"}));
  // An empty root adds no entry, since the login folder needs no creating.
  EXPECT_EQ((SftpAddress{"h", 22, ""}.foldersFor("media/a.jpg")), (std::vector<std::string>{"media"}));
  // An empty key still lists the root, so the root can be made before anything is stored in it.
  EXPECT_EQ((SftpAddress{"h", 22, "/srv"}.foldersFor("")), (std::vector<std::string>{"/srv"}));
}

// Turns a stored failure into its what() text, so a row can compare class name, status and message
// in one string.
std::string printedFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(SftpConnectFailure, EachKindOfClientFailure) {
  using Kind = SshClientFailure::Kind;
  struct Case {
    Kind kind;
    const char* printed;
  };
  // Only a refused sign-in carries a status, 401, and it leaves out both the host and the client's
  // own text. The other three have no status, print "null" for it, and end with the text they were
  // given.
  const std::vector<Case> cases = {
      {Kind::socket, "SftpStorageException(null): The connection to nas.local failed: reset"},
      {Kind::authenticationAborted,
       "SftpStorageException(null): The connection to nas.local closed before sign-in finished: reset"},
      {Kind::authenticationRefused, "SftpStorageException(401): The server refused the username, password or key."},
      {Kind::handshake, "SftpStorageException(null): The connection to nas.local could not be set up: reset"},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(
        printedFailure(sftpConnectFailure(std::make_exception_ptr(SshClientFailure(one.kind, "reset")), "nas.local")),
        one.printed);
  }
  // Anything else is passed on as it is.
  const auto other = std::make_exception_ptr(std::runtime_error("other"));
  // Two exception_ptr values are equal only when they refer to the same exception object, so this
  // rules out a copy or a wrapper.
  EXPECT_EQ(sftpConnectFailure(other, "nas.local"), other);
}

}  // namespace
}  // namespace lumarex
