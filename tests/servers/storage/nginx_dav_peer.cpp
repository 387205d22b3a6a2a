/*
 * Runs a private nginx as a WebDAV server out of one fixture folder. The constructor checks the
 * installed program and module, makes the temp folders and then calls start(), which writes
 * nginx.conf and hands the command to launchOnPort. The port won by the first start stays in
 * port_, so a later start() asks for the same one.
 */
#include "servers/storage/nginx_dav_peer.hpp"

#include "servers/storage/run_program.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kDavExtModule = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so";

void requireDavSupport() {
  if (!fs::exists(kNginx)) throw PeerStartError(std::string(kNginx) + " is missing (install nginx)");
  // nginx prints -V on standard error, so this search needs runProgram's output to hold that
  // stream.
  const auto version = runProgram({.argv = {kNginx, "-V"}, .limit = std::chrono::seconds(10)});
  if (version.output.find("--with-http_dav_module") == std::string::npos)
    throw PeerStartError("this nginx was built without --with-http_dav_module (nginx -V):\n" + version.output);
  if (!fs::exists(kDavExtModule))
    throw PeerStartError(std::string(kDavExtModule) + " is missing (install libnginx-mod-http-dav-ext)");
}

}  // namespace

NginxDavPeer::NginxDavPeer(const PortPicker& pick) : DavPeer("nginx"), pick_(pick) {
  requireDavSupport();
  // These match the five *_temp_path lines in config(), which keep nginx away from its built-in
  // temp folders.
  for (const char* temporary : {"temp/body", "temp/proxy", "temp/fastcgi", "temp/uwsgi", "temp/scgi"}) {
    folder_.makeFolder(temporary);
  }
  start();
}

NginxDavPeer::~NginxDavPeer() {
  // Ends the server while folder_, a member of the base class, still exists.
  stop();
}

std::string NginxDavPeer::config(int port) const {
  const std::string root = folder_.path().string();
  std::string text;
  text += std::string("load_module ") + kDavExtModule + ";\n";
  text += "pid " + root + "/nginx.pid;\n";
  text += "error_log " + root + "/error.log info;\n";
  text += "worker_processes 1;\n";
  text += "events { worker_connections 64; }\n";
  text += "http {\n";
  text += "  access_log " + root + "/access.log;\n";
  text += "  client_body_temp_path " + root + "/temp/body;\n";
  text += "  proxy_temp_path " + root + "/temp/proxy;\n";
  text += "  fastcgi_temp_path " + root + "/temp/fastcgi;\n";
  text += "  uwsgi_temp_path " + root + "/temp/uwsgi;\n";
  text += "  scgi_temp_path " + root + "/temp/scgi;\n";
  text += "  server {\n";
  text += "    listen 127.0.0.1:" + std::to_string(port) + ";\n";
  text += "    root " + root + "/root;\n";
  text += "    auth_basic \"storage\";\n";
  text += "    auth_basic_user_file " + root + "/htpasswd;\n";
  text += "    location / {\n";
  text += "      dav_methods PUT DELETE MKCOL;\n";
  text += "      dav_ext_methods PROPFIND OPTIONS;\n";
  text += "      create_full_put_path off;\n";
  // 0 turns off nginx's own body size check, so a large PUT is bounded by fileSizeLimit_ instead.
  text += "      client_max_body_size 0;\n";
  text += "    }\n";
  text += "  }\n";
  text += "}\n";
  return text;
}

void NginxDavPeer::start() {
  const fs::path configFile = folder_.path() / "nginx.conf";
  // launchOnPort calls this once per attempt, so nginx.conf is rewritten for each candidate port.
  auto make = [&](int port) {
    folder_.writeFile(configFile.filename(), config(port));
    // "daemon off;" keeps nginx in the process that was forked; otherwise it would detach and the
    // recorded pid would end at once.
    return PeerCommand{.argv = {kNginx, "-p", folder_.path().string(), "-c", configFile.string(), "-e",
                                (folder_.path() / "error.log").string(), "-g", "daemon off;"},
                       .environment = folder_.environment(),
                       .workingDirectory = folder_.path(),
                       .log = folder_.path() / "nginx.log",
                       .fileSizeLimit = fileSizeLimit_};
  };
  const int known = port_;
  // With a known port the picker repeats it, so every attempt tries that same port.
  process_ = launchOnPort(make, folder_.user(), port_, known ? PortPicker([known] { return known; }) : pick_);
}

}  // namespace lumarex::testing
