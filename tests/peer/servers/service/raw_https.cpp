/*
 * Talks HTTPS to the service in two independent ways: a bare OpenSSL exchange over one loopback
 * connection, and the curl program run as a child process. rawHttps() builds a request and hands
 * it to rawHttpsExchange(), which collects the decrypted bytes until the connection ends and lets
 * parse() fill the answer from whatever arrived. Connection faults are reported in the answer's
 * fields rather than thrown. curl() likewise only builds arguments for curlWith(), which throws
 * when the pipe or the child cannot be created.
 */
#include "raw_https.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace lumarex::test_service {

// Header names compare without regard to case, and the first of several equal names wins.
std::optional<std::string> RawAnswer::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

namespace {

// Without a complete head the answer keeps status 0 and no headers. The body is kept as sent, so
// chunked framing would still be in it.
void parse(const std::string& bytes, RawAnswer& answer) {
  const auto headEnd = bytes.find("\r\n\r\n");
  if (bytes.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return;
  // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
  answer.status = std::stoi(bytes.substr(9, 3));
  std::size_t line = bytes.find("\r\n") + 2;
  while (line < headEnd) {
    // This always finds an end: the last header's line break is the first half of the "\r\n\r\n"
    // at headEnd, and stepping past it ends the loop.
    const std::size_t end = bytes.find("\r\n", line);
    const std::string text = bytes.substr(line, end - line);
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
      std::string value = text.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      answer.headers.emplace_back(text.substr(0, colon), value);
    }
    line = end + 2;
  }
  answer.body = bytes.substr(headEnd + 4);
  if (const auto length = answer.header("Content-Length")) answer.contentLength = std::stoul(*length);
}

}  // namespace

RawAnswer rawHttps(int port, const std::filesystem::path& caFile, const std::string& method, const std::string& path,
                   const std::string& body, const std::string& token) {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAccept: application/json\r\nContent-Type: application/json\r\nConnection: close\r\n";
  if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return rawHttpsExchange(port, caFile, request);
}

RawAnswer rawHttpsExchange(int port, const std::filesystem::path& caFile, const std::string& request, bool endEarly) {
  RawAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The ten seconds limit each receive, not the whole exchange; a silent server ends the read loop
  // with an error instead of hanging the test.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    answer.error = "connect failed";
    return answer;
  }
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
  SSL* ssl = SSL_new(context);
  // Checking the chain alone would accept any certificate from this CA; this also requires it to
  // be issued for the address 127.0.0.1.
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
  SSL_set_fd(ssl, fd);
  std::string received;
  if (SSL_connect(ssl) != 1) {
    answer.error = "TLS handshake failed";
  } else {
    answer.connected = true;
    std::size_t sent = 0;
    while (sent < request.size()) {
      // SSL_write takes its length as an int, so large requests go out in pieces: 2.5 MiB becomes
      // 1, 1 and 0.5 MiB.
      const int chunk = static_cast<int>(std::min<std::size_t>(request.size() - sent, 1 << 20));
      const int written = SSL_write(ssl, request.data() + sent, chunk);
      // A failed write stops the sending but not the reading, as the server may have answered
      // before taking the whole body.
      if (written <= 0) break;
      sent += static_cast<std::size_t>(written);
    }
    // Only the sending side is closed, first in TLS and then in TCP, so an answer can still be
    // read below.
    if (endEarly) {
      SSL_shutdown(ssl);
      ::shutdown(fd, SHUT_WR);
    }
    char buffer[16384];
    while (true) {
      const int read = SSL_read(ssl, buffer, sizeof buffer);
      if (read > 0) {
        received.append(buffer, static_cast<std::size_t>(read));
        continue;
      }
      const int reason = SSL_get_error(ssl, read);
      // Only a TLS close notification counts as a proper end; a bare TCP close or a timeout sets
      // the error, and the bytes received so far are still parsed.
      if (reason != SSL_ERROR_ZERO_RETURN) answer.error = "connection ended without a TLS close";
      break;
    }
  }
  // SSL_set_fd leaves the socket owned by the caller, so freeing the SSL object does not close it.
  SSL_free(ssl);
  SSL_CTX_free(context);
  ::close(fd);
  // OpenSSL's error queue belongs to the thread and SSL_get_error consults it, so leftovers could
  // distort the next exchange.
  ERR_clear_error();
  parse(received, answer);
  return answer;
}

CurlAnswer curl(const std::filesystem::path& caFile, const std::string& method, const std::string& url,
                const std::string& json, const std::string& token) {
  std::vector<std::string> arguments = {"--request", method, "--header", "Accept: application/json"};
  if (!json.empty()) {
    arguments.insert(arguments.end(), {"--header", "Content-Type: application/json", "--data-binary", json});
  }
  if (!token.empty()) arguments.insert(arguments.end(), {"--header", "Authorization: Bearer " + token});
  return curlWith(caFile, url, std::move(arguments));
}

CurlAnswer curlWith(const std::filesystem::path& caFile, const std::string& url, std::vector<std::string> extra) {
  std::vector<std::string> arguments = {"curl", "--silent",    "--show-error",  "--cacert",
                                        caFile, "--write-out", "\n%{http_code}"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(url);
  std::vector<char*> argv;
  // These pointers lead into the strings of `arguments`, which must stay unchanged until the child
  // is spawned.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its standard
  // output stays open.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[8192];
  ssize_t read = 0;
  // End of file arrives only because the parent closed its own write end above. Reading comes
  // before waitpid, since curl would block on a full pipe.
  while (spawned == 0 && (read = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(read));
  }
  ::close(pipeEnds[0]);
  if (spawned != 0) throw std::runtime_error("curl could not be started");
  int status = 0;
  ::waitpid(pid, &status, 0);
  CurlAnswer answer;
  // The last newline is the one from --write-out, so "a\nb\n200" gives body "a\nb" and status 200.
  // Without any HTTP answer curl writes 000, which becomes 0.
  const auto newline = output.rfind('\n');
  if (newline != std::string::npos) {
    answer.body = output.substr(0, newline);
    answer.status = std::atoi(output.c_str() + newline + 1);
  }
  return answer;
}

}  // namespace lumarex::test_service
