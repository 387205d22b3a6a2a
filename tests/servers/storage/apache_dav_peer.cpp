/*
 * Runs a real Apache in the foreground, from a configuration generated for each start. The members
 * https_, redirect_ and fileSizeLimit_ hold the wanted state; https() and redirectTo() change it
 * and restart, and start() writes it out through config() or passes it to the new process. Files
 * that the configuration names must exist before the restart. The port is kept across restarts,
 * while a password change needs none.
 */
#include "servers/storage/apache_dav_peer.hpp"

#include <openssl/pem.h>

#include <chrono>

#include "service/throwaway_ca.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kModules = "/usr/lib/apache2/modules";

// Each entry backs directives that config() writes: alias for Redirect, authn_file for
// AuthUserFile, authz_user for "Require valid-user", dav_fs for DavLockDB. Removing one makes
// Apache reject the configuration.
const char* const kPlainModules[] = {"mpm_event",  "authn_core", "authn_file", "authz_core", "authz_user",
                                     "auth_basic", "alias",      "dav",        "dav_fs"};

// Collects what write(bio) produces, where write returns 1 on success as OpenSSL's PEM writers do.
// The text is copied out before the BIO is freed, and the exception comes after that, so neither
// path leaks it.
template <typename Write>
std::string pem(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  const bool ok = bio && write(bio) == 1;
  char* data = nullptr;
  const long length = ok ? BIO_get_mem_data(bio, &data) : 0;
  std::string text(data ? data : "", static_cast<std::size_t>(length));
  BIO_free(bio);
  if (!ok) throw std::runtime_error("cannot write a PEM block for the WebDAV server");
  return text;
}

}  // namespace

// "run" must exist before start(), as the PID file, the mutexes and the lock database go there.
ApacheDavPeer::ApacheDavPeer(const PortPicker& pick) : DavPeer("apache"), pick_(pick) {
  folder_.makeFolder("run");
  start();
}

// This body runs before the base class's members are destroyed, so the server is stopped while
// they still exist.
ApacheDavPeer::~ApacheDavPeer() {
  stop();
}

std::string ApacheDavPeer::url() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string ApacheDavPeer::config(int port) const {
  const std::string root = folder_.path().string();
  std::string text;
  text += "ServerRoot \"" + root + "\"\n";
  text += "ServerName 127.0.0.1\n";
  text += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
  // The runtime files are moved into the peer's own folder, so the server does not depend on the
  // system's Apache directories.
  text += "PidFile " + root + "/run/apache2.pid\n";
  text += "DefaultRuntimeDir " + root + "/run\n";
  text += "Mutex file:" + root + "/run default\n";
  for (const char* module : kPlainModules) {
    text += std::string("LoadModule ") + module + "_module " + kModules + "/mod_" + module + ".so\n";
  }
  // Loaded only for HTTPS, and ahead of the SSL directives below, which Apache would not know
  // otherwise.
  if (https_) text += std::string("LoadModule ssl_module ") + kModules + "/mod_ssl.so\n";
  // One process with 16 threads, so at most 16 requests are served at once.
  text += "StartServers 1\nServerLimit 1\nThreadLimit 16\nThreadsPerChild 16\nMaxRequestWorkers 16\n";
  text += "MinSpareThreads 1\nMaxSpareThreads 16\n";
  text += "ErrorLog " + root + "/error.log\nLogLevel info\n";
  // Escaped twice: Apache reads a backslash before each inner quote, and so the log line shows the
  // request in quotes.
  text += "LogFormat \"%h \\\"%r\\\" %>s %b\" plain\nCustomLog " + root + "/access.log plain\n";
  text += "DocumentRoot \"" + root + "/root\"\n";
  text += "DavLockDB " + root + "/run/DavLock\n";
  // Debian's build would refuse bodies over 1 GiB.
  text += "LimitRequestBody 0\n";
  if (redirect_) text += "Redirect 302 /moved/ " + *redirect_ + "\n";
  if (https_) {
    text += "SSLEngine on\n";
    text += "SSLCertificateFile " + root + "/server.crt\n";
    text += "SSLCertificateKeyFile " + root + "/server.key\n";
  }
  text += "<Directory \"" + root + "/root\">\n";
  text += "  Dav On\n  Options None\n  AllowOverride None\n";
  text += "  AuthType Basic\n  AuthName \"storage\"\n  AuthBasicProvider file\n";
  text += "  AuthUserFile " + root + "/htpasswd\n  Require valid-user\n";
  text += "</Directory>\n";
  return text;
}

void ApacheDavPeer::start() {
  const fs::path configFile = folder_.path() / "apache2.conf";
  // Checked up front so that a missing package is reported by name instead of as a failed launch.
  for (const char* module : kPlainModules) {
    const fs::path file = fs::path(kModules) / ("mod_" + std::string(module) + ".so");
    if (!fs::exists(file)) throw PeerStartError(file.string() + " is missing (install apache2-bin)");
  }
  // Rewrites the configuration for each port it is called with, as the Listen line has to match
  // the port being tried.
  auto make = [&](int port) {
    folder_.writeFile(configFile.filename(), config(port));
    // FOREGROUND keeps Apache from detaching, so the launched process is the server itself and
    // stopping it ends the server.
    return PeerCommand{.argv = {kApache, "-f", configFile.string(), "-DFOREGROUND"},
                       .environment = folder_.environment(),
                       .workingDirectory = folder_.path(),
                       .log = folder_.path() / "apache2.log",
                       .fileSizeLimit = fileSizeLimit_};
  };
  // After an earlier start the picker returns that same port, so URLs already handed out still
  // work after a restart. The lambda holds a copy, so later changes to port_ do not affect it.
  const int known = port_;
  process_ = launchOnPort(make, folder_.user(), port_, known ? PortPicker([known] { return known; }) : pick_);
}

// Writes certificate and key before setting https_ and restarting, since the new configuration
// names both files. The CA's private key is not written and disappears when this returns.
fs::path ApacheDavPeer::https() {
  const auto ca = test_service::ThrowawayCa::make(std::chrono::hours(24));
  folder_.writeFile("server.crt", pem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.serverCert.get()); }));
  folder_.writeFile("server.key", pem([&](BIO* bio) {
                      return PEM_write_bio_PrivateKey(bio, ca.serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
                    }));
  const fs::path caFile = folder_.path() / "ca.pem";
  ca.writeCaPem(caFile);
  https_ = true;
  restart();
  return caFile;
}

// Apache replaces the "/moved/" prefix with target: for a target ending in "/x/", a request for
// "/moved/a.txt" is sent to "/x/a.txt". A target without the final slash would run into the rest
// of the path.
std::string ApacheDavPeer::redirectTo(const std::string& target) {
  redirect_ = target;
  restart();
  return url() + "moved/";
}

// The new file is renamed into place whole, so a running server does not read a partly written
// one.
void ApacheDavPeer::setPassword(const std::string& password) {
  writePasswordFile(password);
}

}  // namespace lumarex::testing
