#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarex {

// Where the storage lives on an SFTP server: host, port and the root folder,
// which is absolute ("/srv/photos"), relative to the login folder
// ("photos"), or empty for the login folder itself.
struct SftpAddress {
  std::string host;
  int port = 22;
  std::string rootPath;

  // Reads an address such as "sftp://host:2222/srv/photos",
  // "host/~/photos" or "host". None when it is blank, not a URI, of another
  // scheme, has no host, or a path segment decodes to a control character
  // (a server path cannot carry one). User name, query and fragment are
  // ignored.
  static std::optional<SftpAddress> parse(std::string_view text);

  // The server path of an object key or a fixed name under the root.
  std::string pathFor(std::string_view key) const;
  // The folders from the outermost down that must exist before `key` can be
  // written: those of the root, then the key's parent folders.
  std::vector<std::string> foldersFor(std::string_view key) const;
  bool absolute() const { return !rootPath.empty() && rootPath.front() == '/'; }

  bool operator==(const SftpAddress&) const = default;
};

}  // namespace lumarex
