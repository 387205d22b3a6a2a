#include "servers/storage/rclone_dav_peer.hpp"

#include <fstream>
#include <regex>

namespace lumarex::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRclone = "/usr/bin/rclone";

std::optional<int> portInLog(const fs::path& log) {
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::regex started(R"(WebDav Server started on \[?https?://127\.0\.0\.1:([0-9]+)/)");
  std::smatch match;
  if (!std::regex_search(text, match, started)) return std::nullopt;
  return std::stoi(match[1].str());
}

}  // namespace

RcloneDavPeer::RcloneDavPeer() : DavPeer("rclone") {
  folder_.writeFile("rclone.conf", "");
  folder_.makeFolder("cache");
  start();
}

RcloneDavPeer::~RcloneDavPeer() {
  stop();
}

void RcloneDavPeer::start() {
  const fs::path log = folder_.path() / "rclone.log";
  // A restart asks for the same port again; the log is read from its end.
  std::error_code ignored;
  fs::remove(log, ignored);
  const std::string address = "127.0.0.1:" + std::to_string(port_);
  // The password comes from the htpasswd file, never the command line.
  PeerCommand command{
      .argv = {kRclone, "serve", "webdav", "--addr", address, "--htpasswd", (folder_.path() / "htpasswd").string(),
               "--config", (folder_.path() / "rclone.conf").string(), "--cache-dir",
               (folder_.path() / "cache").string(), files().string()},
      .environment = folder_.environment(),
      .workingDirectory = folder_.path(),
      .log = log,
      .fileSizeLimit = fileSizeLimit_};
  process_ = launchOnOwnPort(
      std::move(command), folder_.user(), [log](PeerProcess&) { return portInLog(log); }, port_);
}

}  // namespace lumarex::testing
