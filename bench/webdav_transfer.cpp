// One file up and down through the WebDAV transport against Apache on
// loopback, beside the curl program doing the same PUT (-T) and GET (-o)
// with the same authorization header in the same run: MB/s each way.
//
//   build/bench/webdav_transfer [MiB, default 256]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "servers/storage/apache_dav_peer.hpp"
#include "services/device_storage/webdav/webdav_address.hpp"
#include "services/device_storage/webdav/webdav_storage_transport.hpp"

// POSIX leaves this declaration to the program; run() passes it on so that the child inherits our
// environment.
extern char** environ;

namespace {

using namespace lumarex;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Runs a program to its end; answers its exit status.
int run(std::vector<std::string> arguments) {
  // The pointers lead into the strings' own buffers, so the by-value arguments must stay unchanged
  // until the spawn. The closing null marks the end of the list.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns an error number; a program that could not be started
  // becomes -1.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and also counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fixed seed gives the same bytes on every run. A block is 2^17 words of 8 bytes, 1 MiB, and
// the last write is cut to what is left: 2.5 MiB goes out as 1, 1 and 0.5.
void writeRandomFile(const fs::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(87);
  std::vector<std::uint64_t> block(1 << 17);
  for (std::uint64_t written = 0; written < size;) {
    for (auto& word : block) word = random();
    const auto take = std::min<std::uint64_t>(size - written, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
    written += take;
  }
}

template <typename Step>
double megabytesPerSecond(std::uint64_t bytes, Step step) {
  const auto start = Steady::now();
  step();
  const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
  return static_cast<double>(bytes) / 1e6 / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const std::uint64_t size = mib * 1024 * 1024;
  testing::ApacheDavPeer peer;
  // The process id keeps the directories of two runs at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("lumarex-webdav-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path source = dir / "source.bin";
  writeRandomFile(source, size);
  // The header for curl in a file of its own, so that no secret is on a
  // command line.
  const fs::path header = dir / "header";
  // The unnamed stream is closed at the end of this statement, so the header is on disk before
  // curl reads it.
  std::ofstream(header) << "Authorization: " << webDavBasicAuthorization(peer.user(), peer.password()) << "\n";

  WebDavStorageTransport transport(DeviceStorageCredentials(StorageKind::webdav, peer.url(), peer.user(),
                                                            peer.password(), std::nullopt, std::nullopt));
  const auto limit = std::chrono::hours(1);
  // Both uploads come before the downloads, which fetch the same two names, ours.bin and curl.bin,
  // back from the server.
  const double oursUp = megabytesPerSecond(
      size, [&] { runUntilComplete(transport.upload(size, "application/octet-stream", "ours.bin", source, limit)); });
  // Collects both curl runs by or-ing, so a success cannot wipe out an earlier failure: 22 | 0
  // stays 22.
  int curlStatus = 0;
  const double curlUp = megabytesPerSecond(size, [&] {
    curlStatus |= run({"curl", "-sSf", "-o", "/dev/null", "-H", "@" + header.string(), "-T", source.string(),
                       peer.url() + "curl.bin"});
  });
  const double oursDown = megabytesPerSecond(
      size, [&] { runUntilComplete(transport.downloadToFile({}, "ours.bin", dir / "ours-copy.bin", limit)); });
  const double curlDown = megabytesPerSecond(size, [&] {
    curlStatus |= run(
        {"curl", "-sSf", "-H", "@" + header.string(), "-o", (dir / "curl-copy.bin").string(), peer.url() + "curl.bin"});
  });
  // Compares lengths only, and outside the timed steps; a wrong one makes the program exit with 1.
  const bool intact = fs::file_size(dir / "ours-copy.bin") == size && fs::file_size(dir / "curl-copy.bin") == size;
  std::printf("webdav_transfer: %llu MiB on Apache over loopback http\n", static_cast<unsigned long long>(mib));
  std::printf("  upload    ours %8.1f MB/s   curl -T %8.1f MB/s\n", oursUp, curlUp);
  std::printf("  download  ours %8.1f MB/s   curl -o %8.1f MB/s\n", oursDown, curlDown);
  if (curlStatus != 0) std::printf("  curl failed (exit status %d)\n", curlStatus);
  if (!intact) std::printf("  a copy has the wrong size\n");
  fs::remove_all(dir);
  return curlStatus == 0 && intact ? 0 : 1;
}
