// One large file up and down through the SFTP transport against OpenSSH's
// sshd on 127.0.0.1, beside OpenSSH's scp moving the same file in the same
// run; then the upload's write size, one write per round trip, swept to show
// which is fastest on this libssh.
//
//   build/bench/sftp_transfer [MiB, default 256] [sweep MiB, default 64]
#include <libssh/libssh.h>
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
#include "servers/storage/run_program.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "services/device_storage/sftp/sftp_storage_transport.hpp"

namespace {

using namespace lumarex;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Sizes are given in MiB but speeds in decimal megabytes: 256 MiB are 268,435,456 bytes, which in
// 2 s make 134.2 MB/s.
double mbPerSecond(std::uint64_t bytes, Steady::duration took) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(took).count();
}

// Random bytes hardly compress, so the file costs its full size on the way, and the fixed seed
// writes the same content each time.
void writeRandomFile(const fs::path& path, std::uint64_t size) {
  std::mt19937_64 random(42);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 16);
  for (std::uint64_t written = 0; written < size;) {
    for (auto& word : block) word = random();
    // A block holds 65,536 words of 8 bytes, 512 KiB; the last one is cut to what remains, and
    // size 0 leaves an empty file.
    const std::uint64_t take = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
    written += take;
  }
}

// The options keep the user's own ssh configuration, agent and known hosts out of the run.
// BatchMode makes scp fail instead of waiting at a prompt.
std::vector<std::string> scpCommand(const testing::SshdPeer& sshd, const testing::ClientKey& key,
                                    const fs::path& knownHosts, const std::string& from, const std::string& to) {
  return {"/usr/bin/scp", "-q",
          "-F",           "/dev/null",
          "-P",           std::to_string(sshd.port()),
          "-i",           key.privateKey.string(),
          "-o",           "IdentitiesOnly=yes",
          "-o",           "IdentityAgent=none",
          "-o",           "UserKnownHostsFile=" + knownHosts.string(),
          "-o",           "GlobalKnownHostsFile=/dev/null",
          "-o",           "StrictHostKeyChecking=yes",
          "-o",           "BatchMode=yes",
          from,           to};
}

// Covers the whole scp process with its connection and login, which matters when comparing with
// the transport, whose clock starts after a warm-up request. A failed copy ends the benchmark, so
// no speed is printed for a partial transfer.
Steady::duration timeScp(const std::vector<std::string>& argv) {
  const auto started = Steady::now();
  const auto result = testing::runProgram({.argv = argv, .limit = std::chrono::minutes(10)});
  const auto took = Steady::now() - started;
  if (!result.ok()) {
    std::fprintf(stderr, "scp failed: %s\n", result.output.c_str());
    std::exit(1);
  }
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const std::uint64_t sweepMib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 64;
  const std::uint64_t size = mib << 20;

  std::string pattern = (fs::temp_directory_path() / "lumarex-sftp-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs the string's own writable
  // buffer.
  const fs::path local = ::mkdtemp(pattern.data());
  testing::SshdPeer sshd;
  const auto key = testing::makeClientKey(local, "id", testing::ClientKeyFormat::openSshEd25519, "");
  sshd.authorizedKeys({key.publicKey});
  const fs::path knownHosts = local / "known_hosts";
  // The temporary stream closes at the end of the statement, so the host keys are on disk before
  // scp looks for them.
  std::ofstream(knownHosts) << sshd.knownHosts();
  const fs::path root = sshd.files() / "bench";
  const fs::path source = local / "source.bin";
  writeRandomFile(source, size);

  // Changes only the write size and leaves the other timings at their defaults. It captures by
  // reference, so sshd, key and root must outlive its use.
  const auto transportWith = [&](std::size_t writeSize) {
    SftpTimings timings;
    timings.writeSize = writeSize;
    return std::make_shared<SftpStorageTransport>(
        DeviceStorageCredentials(StorageKind::sftp, "sftp://127.0.0.1:" + std::to_string(sshd.port()) + root.string(),
                                 sshd.user(), "", key.privateText, sshd.hostKeys().ed25519.fingerprint),
        ConfirmHostKey{}, timings);
  };
  const auto limit = std::chrono::hours(1);

  std::printf("SFTP transport against sshd on 127.0.0.1, one file of %llu MiB (libssh %s)\n",
              static_cast<unsigned long long>(mib), ssh_version(0));
  auto transport = transportWith(SftpTimings{}.writeSize);
  // A first request before the clock starts, so set-up done for it does not count as upload time.
  runUntilComplete(transport->exists("warm-up"));
  auto started = Steady::now();
  runUntilComplete(transport->upload(size, "application/octet-stream", "up.bin", source, limit));
  const double ourUp = mbPerSecond(size, Steady::now() - started);
  started = Steady::now();
  // Fetches the file the upload just stored, so the two steps cannot trade places.
  runUntilComplete(transport->downloadToFile({}, "up.bin", local / "down.bin", limit));
  const double ourDown = mbPerSecond(size, Steady::now() - started);
  transport->close();

  const std::string remote = sshd.user() + "@127.0.0.1:" + (root / "scp.bin").string();
  // The upload comes first because the scp download below reads the remote file it creates.
  const double scpUp = mbPerSecond(size, timeScp(scpCommand(sshd, key, knownHosts, source.string(), remote)));
  const double scpDown =
      mbPerSecond(size, timeScp(scpCommand(sshd, key, knownHosts, remote, (local / "scp-down.bin").string())));
  std::printf("%-10s %12s %12s\n", "", "up MB/s", "down MB/s");
  std::printf("%-10s %12.1f %12.1f\n", "lumarex", ourUp, ourDown);
  std::printf("%-10s %12.1f %12.1f\n", "scp", scpUp, scpDown);

  // The sweep sends from the same source file, so its size has to stay within the first argument;
  // by default it is 64 of 256 MiB.
  const std::uint64_t sweepSize = sweepMib << 20;
  std::printf("\nupload write size sweep, %llu MiB each\n", static_cast<unsigned long long>(sweepMib));
  for (const std::size_t kib : {16, 32, 64, 128, 252}) {
    // The write size is passed in at construction, so each step needs its own transport, again
    // warmed up before timing.
    auto sweep = transportWith(kib * 1024);
    runUntilComplete(sweep->exists("warm-up"));
    started = Steady::now();
    runUntilComplete(sweep->upload(sweepSize, "application/octet-stream", "sweep.bin", source, limit));
    std::printf("%6zu KiB %10.1f MB/s\n", kib, mbPerSecond(sweepSize, Steady::now() - started));
    sweep->close();
  }
  std::error_code ignored;
  fs::remove_all(local, ignored);
  fs::remove_all(root, ignored);
  return 0;
}
