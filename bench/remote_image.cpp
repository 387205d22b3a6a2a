// Timed CLI: a public album's pictures, 12-megapixel JPEGs on the loopback
// test service, each fetched and decoded to cover a 220 px tile, side by
// side in one run over the same files:
//   ours     RemoteImageLoader (the app's HTTP client, the CPU lane),
//            CONCURRENCY loads at a time, in a process of its own
//   peer     curl then vipsthumbnail per file, CONCURRENCY pairs at a time,
//            each step under GNU time for its peak memory
// Each contender's peak resident memory is its own (the peer's: the largest
// of its processes). Figures are files per second; the machine may be busy.
//   remote_image [FILES=200] [CONCURRENCY=4]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/async.hpp"
#include "core/task_scope.hpp"
#include "media/image/image_codec.hpp"
#include "service/test_service.hpp"
#include "service/test_service_fixture.hpp"
#include "services/remote_image/remote_image_fetcher.hpp"
#include "services/remote_image/remote_image_loader.hpp"
#include "support/picture_routes.hpp"

extern char** environ;

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kTile = 220;

double secondsSince(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

// Four distinct photo-like 4000 × 3000 JPEGs, made once.
std::vector<fs::path> basePictures(const fs::path& dir) {
  fs::create_directories(dir);
  ensureImageCodec();
  std::vector<fs::path> bases;
  for (int i = 0; i < 4; ++i) {
    const fs::path base = dir / ("remote_base_" + std::to_string(i) + ".jpg");
    if (!fs::exists(base)) {
      vips::VImage x = vips::VImage::xyz(4000, 3000);
      const vips::VImage luma = (x[0] * (0.002 + i * 0.0007)).sin() * 60 + (x[1] * 0.0015).cos() * 50 + 128;
      auto grain = [&](int band) {
        return vips::VImage::gaussnoise(
            4000, 3000, vips::VImage::option()->set("mean", 0.0)->set("sigma", 7.0)->set("seed", i * 3 + band));
      };
      vips::VImage image =
          (luma + grain(0)).bandjoin({luma * 0.8 + grain(1), luma * 0.6 + grain(2)}).cast(VIPS_FORMAT_UCHAR);
      image.get_image()->Type = VIPS_INTERPRETATION_sRGB;
      image.jpegsave(base.c_str(), vips::VImage::option()->set("Q", 90));
    }
    bases.push_back(base);
  }
  return bases;
}

// This process's own peak resident memory in KiB: the high-water mark of
// its mapping since exec. (getrusage and wait4 would also count the parent's
// memory at the moment this process was spawned.)
long ownPeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The number GNU time wrote to `file` (its "%M", the peak in KiB).
long peakWrittenTo(const fs::path& file) {
  std::ifstream in(file);
  long kb = 0;
  in >> kb;
  return kb;
}

pid_t spawnProgram(const std::vector<std::string>& prefix, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : prefix) argv.push_back(const_cast<char*>(arg.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

struct Figures {
  double seconds = 0;
  int made = 0;
  long peakRssKb = 0;
};

// The child: every picture through the loader, `concurrency` at a time.
int runOurs(const std::string& origin, const std::string& caFile, int files, int concurrency) {
  const auto parsed = originOf(origin);
  if (!parsed) return 2;
  HttpClient http(ServiceEndpoint(origin, TrustedTestOrigin{*parsed, caFile}));
  RemoteImageFetcher fetcher(http);
  RemoteImageLoader loader(fetcher);
  int next = 0;
  int made = 0;
  int failed = 0;
  auto worker = [&]() -> Task<void> {
    while (next < files) {
      const int index = next++;
      RemoteImageOutcome outcome = co_await loader.load(origin + "/pictures/p" + std::to_string(index), kTile, kTile);
      if (outcome.pixels) {
        ++made;
      } else {
        ++failed;
      }
    }
  };
  const auto start = Steady::now();
  {
    TaskScope scope;
    std::vector<Task<void>> workers;
    for (int i = 0; i < concurrency; ++i) workers.push_back(scope.run(worker(), "A benchmark load failed"));
    runUntilComplete([&]() -> Task<void> {
      for (Task<void>& each : workers) co_await std::move(each);
    }());
  }
  std::printf("%f %d %ld\n", secondsSince(start), made, ownPeakKb());
  return failed == 0 ? 0 : 1;
}

Figures measureOurs(const std::string& self, const test_service::TestService& service, int files, int concurrency) {
  const fs::path out = fs::temp_directory_path() / ("remote_image_ours_" + std::to_string(getpid()));
  std::vector<std::string> args{
      self, "--ours", service.origin(), service.caFile().string(), std::to_string(files), std::to_string(concurrency)};
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Figures figures;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    in >> figures.seconds >> figures.made >> figures.peakRssKb;
  }
  posix_spawn_file_actions_destroy(&actions);
  fs::remove(out);
  return figures;
}

// curl then vipsthumbnail for each file, `concurrency` chains at a time.
Figures measurePeer(const test_service::TestService& service, const fs::path& work, int files, int concurrency) {
  fs::create_directories(work);
  struct Chain {
    int index = -1;
    bool fetched = false;
  };
  std::vector<std::pair<pid_t, Chain>> running;
  int next = 0;
  Figures figures;
  // Each step runs under GNU time, which notes the step's own peak.
  auto memoryFile = [&](int index) { return work / ("m" + std::to_string(index)); };
  auto startChain = [&](Chain chain) {
    const std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", memoryFile(chain.index).string()};
    const std::string body = (work / ("p" + std::to_string(chain.index) + ".jpg")).string();
    pid_t pid;
    if (!chain.fetched) {
      pid = spawnProgram(timed, {"curl", "-sf", "--cacert", service.caFile().string(), "-o", body,
                                 service.origin() + "/pictures/p" + std::to_string(chain.index)});
    } else {
      pid = spawnProgram(timed, {"vipsthumbnail", body, "--size", "220x220", "-o",
                                 (work / ("t" + std::to_string(chain.index) + ".jpg")).string()});
    }
    if (pid > 0) running.emplace_back(pid, chain);
  };
  const auto start = Steady::now();
  while (next < files || !running.empty()) {
    while (next < files && static_cast<int>(running.size()) < concurrency) startChain(Chain{next++, false});
    int status = 0;
    const pid_t done = waitpid(-1, &status, 0);
    if (done <= 0) break;
    auto found = std::find_if(running.begin(), running.end(), [&](const auto& entry) { return entry.first == done; });
    if (found == running.end()) continue;
    Chain chain = found->second;
    running.erase(found);
    figures.peakRssKb = std::max(figures.peakRssKb, peakWrittenTo(memoryFile(chain.index)));
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok && !chain.fetched) {
      chain.fetched = true;
      startChain(chain);
    } else if (ok) {
      ++figures.made;
    }
  }
  figures.seconds = secondsSince(start);
  fs::remove_all(work);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::string(argv[1]) == "--ours") {
    return runOurs(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]));
  }
  const int files = argc > 1 ? std::max(1, std::stoi(argv[1])) : 200;
  const int concurrency = argc > 2 ? std::max(1, std::stoi(argv[2])) : 4;
  const std::vector<fs::path> bases = basePictures(fs::path(LUMAREX_BENCH_DATA) / "remote_image");
  const fs::path dir = test_service::makeTemporaryFolder("lumarex-bench-remote-image");
  test_service::TestService service(test_service::TestServiceOptions{dir});
  lumarex::testing::addPictureRoute(service);
  service.start();
  fs::create_directories(service.blobDir());
  for (int i = 0; i < files; ++i) {
    fs::create_hard_link(bases[static_cast<std::size_t>(i) % bases.size()],
                         lumarex::testing::pictureFile(service, "p" + std::to_string(i)));
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::printf("remote_image: %d files of 4000x3000 JPEG (%.1f MB each), tile %d px, %d at a time\n", files,
              fs::file_size(bases[0]) / 1e6, kTile, concurrency);
  const Figures peer = measurePeer(service, dir / "peer", files, concurrency);
  const Figures ours = measureOurs(self, service, files, concurrency);
  auto rate = [](const Figures& f) { return f.seconds > 0 ? f.made / f.seconds : 0.0; };
  std::printf("  ours                 %4d files %7.2f s %7.1f files/s  peak RSS %6.1f MiB\n", ours.made, ours.seconds,
              rate(ours), ours.peakRssKb / 1024.0);
  std::printf("  curl + vipsthumbnail %4d files %7.2f s %7.1f files/s  peak RSS %6.1f MiB (largest process)\n",
              peer.made, peer.seconds, rate(peer), peer.peakRssKb / 1024.0);
  if (rate(peer) > 0)
    std::printf("  ratio ours/peer      %.2fx (target >= 0.8x; peak RSS target <= 150 MiB)\n", rate(ours) / rate(peer));
  service.stop();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ours.made == files && peer.made == files ? 0 : 1;
}
