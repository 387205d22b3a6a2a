/*
 * Turns a typed SFTP address into host, port and root folder, and builds server paths below that
 * root. Both directions split paths into segments and join them again, which drops doubled and
 * trailing slashes. An empty root stands for the login folder, so paths below it carry no leading
 * slash.
 */
#include "services/device_storage/sftp/sftp_address.hpp"

#include <glib.h>

#include <memory>

#include "core/trim_white_space.hpp"

namespace lumarex {

namespace {

// Empty pieces are left out: "/srv//photos/" gives "srv" and "photos". `start` ends one past the
// size, which stops the loop after the last piece.
std::vector<std::string> segmentsOf(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

std::string joined(const std::vector<std::string>& segments, std::size_t from, std::size_t to) {
  std::string path;
  for (std::size_t i = from; i < to; ++i) {
    if (!path.empty()) path += '/';
    path += segments[i];
  }
  return path;
}

bool holdsControl(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

std::optional<SftpAddress> SftpAddress::parse(std::string_view text) {
  std::string trimmed(trimWhiteSpace(text, WhiteSpace::unicode));
  if (trimmed.empty()) return std::nullopt;
  // Without a scheme, "host:2222/photos" would be read as a URI whose scheme is "host".
  if (trimmed.find("://") == std::string::npos) trimmed = "sftp://" + trimmed;
  // The path stays encoded so that a "%2F" is split only after decoding
  // would no longer tell it from a separator.
  std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(trimmed.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr));
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (!scheme || g_ascii_strcasecmp(scheme, "sftp") != 0 || !host || !*host) return std::nullopt;
  std::vector<std::string> segments;
  for (const std::string& encoded : segmentsOf(g_uri_get_path(uri.get()))) {
    // A "%00" gives no text at all: a root cut short at a NUL would name
    // another folder than the one typed.
    gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
    if (!decoded) return std::nullopt;
    std::string segment(decoded);
    g_free(decoded);
    if (holdsControl(segment)) return std::nullopt;
    if (!segment.empty()) segments.push_back(std::move(segment));
  }
  SftpAddress address;
  address.host = host;
  const int port = g_uri_get_port(uri.get());
  // GLib answers -1 when the address names no port.
  address.port = port > 0 ? port : 22;
  // "host/~/photos" gives "photos", relative to the login folder, and "host/srv/photos" gives
  // "/srv/photos". With no segments at all, as in "host" or "host/", the root stays empty.
  if (!segments.empty() && segments.front() == "~") {
    address.rootPath = joined(segments, 1, segments.size());
  } else if (!segments.empty()) {
    address.rootPath = "/" + joined(segments, 0, segments.size());
  }
  return address;
}

std::string SftpAddress::pathFor(std::string_view key) const {
  const std::vector<std::string> segments = segmentsOf(key);
  const std::string keyPath = joined(segments, 0, segments.size());
  if (rootPath.empty()) return keyPath;
  if (keyPath.empty()) return rootPath;
  return rootPath + "/" + keyPath;
}

std::vector<std::string> SftpAddress::foldersFor(std::string_view key) const {
  std::vector<std::string> folders;
  const std::vector<std::string> root = segmentsOf(rootPath);
  // For the root "/srv/photos" and the key "2024/05/a.jpg" the result is "/srv", "/srv/photos",
  // "/srv/photos/2024", "/srv/photos/2024/05". The second loop stops before the last segment,
  // which is the file itself.
  for (std::size_t i = 1; i <= root.size(); ++i) folders.push_back((absolute() ? "/" : "") + joined(root, 0, i));
  const std::vector<std::string> keySegments = segmentsOf(key);
  for (std::size_t i = 1; i < keySegments.size(); ++i) folders.push_back(pathFor(joined(keySegments, 0, i)));
  return folders;
}

}  // namespace lumarex
