// Media bytes through the sync engine's signed-URL client against the
// loopback service program, beside the curl program doing the same PUT and
// GET in the same run: MB/s, CPU time per GiB and how far this process's
// resident memory grows; then paced transfers against their rate.
//
//   build/bench/sync_transfer [MiB, default 1024] [paced MiB, default 32]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "services/api/api_client.hpp"
#include "services/http/http_client.hpp"
#include "services/sync/sync_media_transfer_client.hpp"

// Starts the service program, signs in a new account and moves the same source file up and down,
// first through IoSyncMediaTransferClient and then through curl. A transfer follows a fixed order:
// initiate gives the upload address and headers, the bytes go up, complete ends the upload
// session, and then a download address is asked for. Only the moving of bytes is timed; the API
// calls around it are not. The paced rounds repeat that order with a rate limit and compare the
// time with size divided by rate.
extern char** environ;

namespace {

using namespace lumarex;
using Steady = std::chrono::steady_clock;
using Json = ApiClient::Json;
namespace fs = std::filesystem;

// A duration of double counts in seconds, so fractions are kept: 1,500 ms gives 1.5.
double seconds(Steady::duration d) {
  return std::chrono::duration<double>(d).count();
}

// User and system time of this process alone. The service and curl are children, and RUSAGE_SELF
// leaves them out.
double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The key includes its colon, so the number starts right after it, and atol skips the blanks.
// Answers -1 if no line starts with the key.
long statusKib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  }
  return -1;
}

// Runs a program to its end; answers its exit status.
int run(std::vector<std::string> arguments) {
  // The pointers lead into the strings of the argument list, which must not change or go away
  // before the spawn. The list has to end in a null pointer.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Looks the program up in PATH, which is how plain "curl" is found. A failure to start answers
  // -1, as does a death by signal below.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The service program in a folder of its own, until this ends.
class Program {
 public:
  // Starts the program with its stdout on a pipe and waits for its first line, a JSON object with
  // the address and the certificate file. Port 0 lets the system pick a free port, so the address
  // is known only from that line.
  explicit Program(const fs::path& dir) : dir_(dir) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's writing end, and its copy of the reading end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::vector<std::string> arguments = {
        LUMAREX_TEST_SERVICE_PATH, "--port", "0", "--dir", dir.string(), "--threads", "4"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("the service program could not be started");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // Reads byte by byte up to the line end, waiting until the program has printed it. This
    // process has closed its own writing end by now, so a program that dies early ends the read
    // instead of blocking it for good.
    std::string text;
    char c = 0;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') text += c;
    ::close(ends[0]);
    line_ = Json::parse(text);
  }
  // Waits for the program to end before its folder is removed, so it can't write there during the
  // removal.
  ~Program() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    fs::remove_all(dir_);
  }
  std::string url() const { return line_["url"]; }
  // Cuts the last four characters off the printed address, so that address must end in a path of
  // exactly that length.
  std::string origin() const { return url().substr(0, url().size() - 4); }
  std::string caFile() const { return line_["caFile"]; }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
  Json line_;
};

// The seed is fixed, so runs of the same size send the same bytes. The file is written in blocks
// of 1 MiB (131,072 words of 8 bytes), which keeps it out of memory before the resident size is
// read; 2.5 MiB is written as 1, 1 and 0.5.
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

// The API calls around a transfer. It keeps a reference to the ApiClient, which must outlive it,
// and sends the account's token with each call.
struct Session {
  ApiClient& api;
  std::string token;

  // Answers the data part of the reply, from which the callers take uploadUrl, uploadHeaders and
  // uploadSessionId. The id given here is the one downloadUrl asks for later.
  Json initiate(const std::string& id, std::uint64_t size) {
    const Json body{
        {"clientAlbumId", "bench"},  {"clientMediaId", id},      {"originalFilename", id + ".jpg"},
        {"mediaKind", "image"},      {"mimeType", "image/jpeg"}, {"sizeBytes", size},
        {"checksumSha256", nullptr}, {"quickHash", nullptr},     {"clientUpdatedAt", "2026-06-01T10:00:00Z"}};
    return runUntilComplete(api.post(api.uri("/sync/uploads/initiate"), body, token))["data"];
  }
  // Called after the bytes are up and before the download address is asked for, with the reply of
  // the matching initiate.
  void complete(const Json& target) {
    runUntilComplete(
        api.post(api.uri("/sync/uploads/complete"), Json{{"uploadSessionId", target["uploadSessionId"]}}, token));
  }
  // Asks for a list of one id, so the answer is the first entry.
  std::string downloadUrl(const std::string& id) {
    return runUntilComplete(api.post(api.uri("/sync/media/download-urls"), Json{{"clientMediaIds", Json::array({id})}},
                                     token))["data"]["urls"][0]["url"];
  }
};

// Used for our upload and for curl's, so both send the headers the service asked for.
TransferHeaders headersOf(const Json& target) {
  TransferHeaders headers;
  for (const auto& [name, value] : target["uploadHeaders"].items())
    headers.emplace_back(name, value.get<std::string>());
  return headers;
}

struct Figure {
  double seconds = 0;
  double cpu = 0;
  // Megabytes of 1,000,000 bytes, not MiB: 1,024 MiB in 2 s is about 536.9 MB/s.
  double mbPerSecond(std::uint64_t bytes) const { return bytes / 1e6 / seconds; }
};

// Reads the CPU time first and last, with the wall time inside, so getrusage isn't part of the
// wall figure. The values in braces are evaluated from left to right.
template <typename F>
Figure measure(F&& action) {
  const double cpu = cpuSeconds();
  const auto start = Steady::now();
  action();
  return Figure{seconds(Steady::now() - start), cpuSeconds() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are in MiB, and the shift by 20 makes them bytes: the default 1024 becomes
  // 1,073,741,824.
  const std::uint64_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024) << 20;
  const std::uint64_t pacedSize = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 32) << 20;
  char pattern[] = "/tmp/lumarex-bench-transfer-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = fs::path(pattern) / "work";
  fs::create_directories(work);
  try {
    // Declared first in the block, so it is destroyed last: the clients are gone before the
    // service is stopped.
    Program program(fs::path(pattern) / "service");
    const auto origin = originOf(program.origin());
    const ServiceEndpoint endpoint(program.origin(), TrustedTestOrigin{*origin, program.caFile()});
    HttpClient http(endpoint);
    ApiClient api(http);
    // This call carries no token; signIn makes the reply hold the one the session uses from here
    // on.
    const Json account =
        runUntilComplete(api.post(program.origin() + "/__test/accounts",
                                  Json{{"email", "bench@example.org"}, {"signIn", true}, {"syncEnabled", true}}, {}));
    Session session{api, account["data"]["token"]};
    // Real clock and timers, since the paced rounds are judged by real time.
    SystemClock clock;
    GLibTimers timers;
    IoSyncMediaTransferClient client(endpoint, clock, timers);

    const fs::path source = work / "source.bin";
    writeRandomFile(source, size);
    // Read after the source file is written and before the first transfer, as the base for the
    // growth printed below.
    const long rssBefore = statusKib("VmRSS:");

    const Json target = session.initiate("ours", size);
    const Figure up = measure([&] {
      // The empty limits leave the transfer unpaced. The hour is far longer than the run should
      // need.
      runUntilComplete(client.uploadStream(size, headersOf(target), {}, "image/jpeg", source, std::chrono::hours(1),
                                           target["uploadUrl"]));
    });
    session.complete(target);
    const std::string ourUrl = session.downloadUrl("ours");
    const Figure down = measure([&] {
      runUntilComplete(client.downloadToFile({}, {}, work / "ours.bin", std::chrono::hours(1), ourUrl, size));
    });
    // VmHWM is the peak since the process began, not just during the transfers. It is read here so
    // that the paced rounds don't count.
    const long peakKib = statusKib("VmHWM:");
    // Frees the disk space before curl writes its own copy.
    fs::remove(work / "ours.bin");

    // The same PUT and GET by the curl program.
    const Json curlTarget = session.initiate("curl", size);
    // The empty Expect header keeps curl from waiting for a 100 Continue reply, -T sends the file
    // as a PUT, and --fail turns an HTTP error into a nonzero exit status.
    std::vector<std::string> put = {"curl",    "-sS", "--fail",        "--cacert", program.caFile(), "-H",
                                    "Expect:", "-T",  source.string(), "-o",       "/dev/null"};
    for (const auto& [name, value] : headersOf(curlTarget)) {
      put.push_back("-H");
      put.push_back(name + ": " + value);
    }
    put.push_back(curlTarget["uploadUrl"]);
    // Curl's time includes starting its process, which weighs more the smaller the size is.
    const auto curlUpStart = Steady::now();
    const int putStatus = run(put);
    const double curlUp = seconds(Steady::now() - curlUpStart);
    session.complete(curlTarget);
    const std::string curlUrl = session.downloadUrl("curl");
    const auto curlDownStart = Steady::now();
    // Written to a real file in the same folder as our download, so both sides bear the cost of
    // the disk.
    const int getStatus =
        run({"curl", "-sS", "--fail", "--cacert", program.caFile(), "-o", (work / "curl.bin").string(), curlUrl});
    const double curlDown = seconds(Steady::now() - curlDownStart);
    fs::remove(work / "curl.bin");

    // Turns CPU time into a figure per GiB: 1.2 s for 512 MiB is 2.40 s/GiB.
    const double gib = static_cast<double>(size) / (1ULL << 30);
    std::printf("sync_transfer: %.0f MiB unpaced, loopback TLS, service program with 4 threads\n", size / 1048576.0);
    // The ratio is our rate over curl's, so 450 against 500 MB/s prints 0.90. If curl failed, its
    // figure is marked and the ratio says nothing.
    std::printf("  upload   ours %7.1f MB/s  curl %7.1f MB/s%s  ratio %.2f (target >= 0.80)  CPU %.2f s/GiB\n",
                up.mbPerSecond(size), size / 1e6 / curlUp, putStatus == 0 ? "" : " (curl failed)",
                up.mbPerSecond(size) / (size / 1e6 / curlUp), up.cpu / gib);
    std::printf("  download ours %7.1f MB/s  curl %7.1f MB/s%s  ratio %.2f (target >= 0.80)  CPU %.2f s/GiB\n",
                down.mbPerSecond(size), size / 1e6 / curlDown, getStatus == 0 ? "" : " (curl failed)",
                down.mbPerSecond(size) / (size / 1e6 / curlDown), down.cpu / gib);
    std::printf("  resident memory: %.1f MiB before, peak %.1f MiB, grew %.1f MiB (target <= 64 MiB)\n",
                rssBefore / 1024.0, peakKib / 1024.0, (peakKib - rssBefore) / 1024.0);

    // Paced: over `pacedSize` bytes each way, against the time the rate gives.
    const fs::path pacedSource = work / "paced.bin";
    writeRandomFile(pacedSource, pacedSize);
    // At the default 32 MiB, 1 MiB/s should take 32 s each way and 6 MiB/s about 5.33 s, so these
    // rounds last some 75 s.
    for (const std::int64_t rate : {std::int64_t(1) << 20, std::int64_t(6) << 20}) {
      SyncTransferLimits limits;
      limits.bytesPerSecond = rate;
      const double expected = static_cast<double>(pacedSize) / static_cast<double>(rate);
      // The rate is part of the id, so the two rounds upload separate media.
      const std::string id = "paced" + std::to_string(rate);
      const Json pacedTarget = session.initiate(id, pacedSize);
      const Figure pacedUp = measure([&] {
        runUntilComplete(client.uploadStream(pacedSize, headersOf(pacedTarget), limits, "image/jpeg", pacedSource,
                                             std::chrono::hours(1), pacedTarget["uploadUrl"]));
      });
      session.complete(pacedTarget);
      const std::string url = session.downloadUrl(id);
      const Figure pacedDown = measure([&] {
        runUntilComplete(client.downloadToFile({}, limits, work / "paced.out", std::chrono::hours(1), url, pacedSize));
      });
      // The deviation is signed: an upload of 33.6 s against 32 s prints +5.0 %, and a minus means
      // faster than the rate allows.
      std::printf(
          "  paced %d MiB/s over %.0f MiB: upload %.2f s, download %.2f s, expected %.2f s"
          " (off by %+.1f %% / %+.1f %%, target within 5 %%)\n",
          static_cast<int>(rate >> 20), pacedSize / 1048576.0, pacedUp.seconds, pacedDown.seconds, expected,
          (pacedUp.seconds / expected - 1) * 100, (pacedDown.seconds / expected - 1) * 100);
    }
    // Closed before the block ends, while the service is still running.
    client.close();
    http.close();
  } catch (const std::exception& error) {
    // Leaving the block has already stopped the service, so its files are no longer in use when
    // the folder is removed. This bench does report failure in its exit status.
    std::fprintf(stderr, "sync_transfer: %s\n", error.what());
    fs::remove_all(pattern);
    return 1;
  }
  fs::remove_all(pattern);
  return 0;
}
