// Timed CLI: thumbnails of 24-megapixel JPEGs at level 2 (320 px, quality
// 78), side by side in one run over the same files (read once before, so
// the page cache is warm for every contender):
//   ours         the cache's prewarm through its real queue (2 jobs)
//   vipsthumbnail  2 processes over halves of the files, VIPS_CONCURRENCY=1
//   gdk-full     GdkPixbuf on 2 threads: full decode, scale, JPEG save
//   gdk-at-scale GdkPixbuf on 2 threads: gdk_pixbuf_new_from_file_at_scale, save
// Each contender runs in a process of its own, so its peak resident memory
// is its own (vipsthumbnail: the larger of its two processes), and so is
// its CPU time per file, the figure to compare on a busy machine.
// The full decode is two orders slower than the rest; it may run over the
// first FULL_DECODE_FILES files only (its rate is over the files it did).
//   thumbnails [FILES=1000] [DATA_DIR ("" for the default)] [FULL_DECODE_FILES=FILES]
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <vips/vips8>

#include "core/async.hpp"
#include "media/image/image_codec.hpp"
#include "media/thumbnails/cache_folder_index.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"

extern char** environ;

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
  double seconds = 0;
  long peakRssKb = 0;
  int made = 0;
  // User plus system time of every thread: steadier than the wall clock
  // when other work shares the machine.
  double cpuSeconds = 0;
};

double cpuSecondsOf(const rusage& usage) {
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Eight distinct 6000 x 4000 photo-like pictures, linked round-robin to
// `count` files (the cache keys by path, so every file is its own job).
std::vector<fs::path> ensureFiles(const fs::path& dir, int count) {
  fs::create_directories(dir);
  ensureImageCodec();
  std::vector<fs::path> bases;
  for (int i = 0; i < 8; ++i) {
    const fs::path base = dir / ("base_" + std::to_string(i) + ".jpeg.src");
    if (!fs::exists(base)) {
      vips::VImage x = vips::VImage::xyz(6000, 4000);
      const vips::VImage luma = (x[0] * (0.002 + i * 0.0007)).sin() * 60 + (x[1] * 0.0015).cos() * 50 + 128;
      // Grain around zero, different in each band: sized like a camera's
      // files, where the entropy decode is most of the work. (The noise
      // generator's own mean is 128.)
      auto grain = [&](int band) {
        return vips::VImage::gaussnoise(
            6000, 4000, vips::VImage::option()->set("mean", 0.0)->set("sigma", 7.0)->set("seed", i * 3 + band));
      };
      vips::VImage image =
          (luma + grain(0)).bandjoin({luma * 0.8 + grain(1), luma * 0.6 + grain(2)}).cast(VIPS_FORMAT_UCHAR);
      image.get_image()->Type = VIPS_INTERPRETATION_sRGB;
      image.jpegsave(base.c_str(), vips::VImage::option()->set("Q", 88));
    }
    bases.push_back(base);
  }
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) {
    const fs::path file = dir / ("photo_" + std::to_string(i) + ".jpg");
    // Hard links: one name per job without gigabytes of copies; every
    // contender reads the same warm pages.
    if (!fs::exists(file)) {
      std::error_code linked;
      fs::create_hard_link(bases[i % bases.size()], file, linked);
      if (linked) fs::copy_file(bases[i % bases.size()], file);
    }
    files.push_back(file);
  }
  return files;
}

void warm(const std::vector<fs::path>& files) {
  std::vector<char> buffer(1 << 20);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    while (in.read(buffer.data(), std::streamsize(buffer.size()))) {
    }
  }
}

int countJpegs(const fs::path& dir) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().extension() == ".jpg";
  return n;
}

// Runs `body` in a child process; its seconds come back through a pipe.
template <typename Body>
Figures inChild(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const auto start = Clock::now();
    const int made = body();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Figures out{seconds, 0, made};
    [[maybe_unused]] auto written = ::write(fds[1], &out, sizeof out);
    ::_exit(0);
  }
  ::close(fds[1]);
  Figures figures;
  [[maybe_unused]] auto got = ::read(fds[0], &figures, sizeof figures);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  figures.peakRssKb = usage.ru_maxrss;
  figures.cpuSeconds = cpuSecondsOf(usage);
  return figures;
}

int ours(const std::vector<fs::path>& files, const fs::path& out) {
  IoLocalImageThumbnailCache cache({.directory = out, .maxConcurrentJobs = 2});
  cache.updateProfile(thumbnailCacheProfileForLevel(2));
  std::vector<LocalImagePrewarmRequest> requests;
  for (const auto& file : files) requests.push_back({file.string()});
  runUntilComplete(cache.prewarmThumbnails(requests));
  return countJpegs(out);
}

template <typename One>
int gdkOnTwoThreads(const std::vector<fs::path>& files, const fs::path& out, One one) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> made{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      GdkPixbuf* thumb = one(files[i]);
      if (!thumb) continue;
      const std::string target = (out / (files[i].stem().string() + ".jpg")).string();
      if (gdk_pixbuf_save(thumb, target.c_str(), "jpeg", nullptr, "quality", "78", nullptr)) ++made;
      g_object_unref(thumb);
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  return made;
}

GdkPixbuf* decodeThenScale(const fs::path& file) {
  GdkPixbuf* full = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!full) return nullptr;
  const int w = gdk_pixbuf_get_width(full), h = gdk_pixbuf_get_height(full);
  const int tw = w >= h ? 320 : std::max(1, int(std::lround(320.0 * w / h)));
  const int th = w >= h ? std::max(1, int(std::lround(320.0 * h / w))) : 320;
  GdkPixbuf* thumb = gdk_pixbuf_scale_simple(full, tw, th, GDK_INTERP_BILINEAR);
  g_object_unref(full);
  return thumb;
}

GdkPixbuf* atScale(const fs::path& file) {
  return gdk_pixbuf_new_from_file_at_scale(file.c_str(), 320, 320, TRUE, nullptr);
}

Figures vipsthumbnail(const std::vector<fs::path>& files, const fs::path& out) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("VIPS_CONCURRENCY=", 0) != 0) env.emplace_back(*e);
  }
  env.emplace_back("VIPS_CONCURRENCY=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string output = (out / "%s.jpg[Q=78]").string();
  const auto start = Clock::now();
  std::vector<pid_t> pids;
  for (int half = 0; half < 2; ++half) {
    std::vector<std::string> args{"vipsthumbnail", "--size", "320", "-o", output};
    for (std::size_t i = half; i < files.size(); i += 2) args.push_back(files[i].string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "vipsthumbnail", nullptr, nullptr, argv.data(), envp.data()) == 0) pids.push_back(pid);
  }
  Figures figures;
  for (pid_t pid : pids) {
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    figures.peakRssKb = std::max(figures.peakRssKb, long(usage.ru_maxrss));
    figures.cpuSeconds += cpuSecondsOf(usage);
  }
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.made = countJpegs(out);
  return figures;
}

void print(const char* name, const Figures& f, std::size_t files, const Figures& ours, std::size_t ourFiles) {
  const double rate = f.seconds > 0 ? files / f.seconds : 0;
  const double ourRate = ours.seconds > 0 ? ourFiles / ours.seconds : 0;
  const double cpuMs = files > 0 ? f.cpuSeconds * 1000 / files : 0;
  const double ourCpuMs = ourFiles > 0 ? ours.cpuSeconds * 1000 / ourFiles : 0;
  std::printf("  %-14s %8.1f files/s  %6.1f CPU ms/file  %7.1f MB peak RSS  %5d of %5zu made", name, rate, cpuMs,
              f.peakRssKb / 1024.0, f.made, files);
  if (&f != &ours && rate > 0 && ourCpuMs > 0)
    std::printf("   ours = %.2fx (CPU %.2fx)", ourRate / rate, cpuMs / ourCpuMs);
  std::printf("\n");
}

// The sweep that runs with every thumbnail made, over a folder as full as
// the thumbnail budget lets it get: one read of the folder against the
// folder's index.
void sweepFigures(const fs::path& folder) {
  constexpr int kFiles = 6000;
  constexpr int kSweeps = 200;
  fs::create_directories(folder);
  for (int i = 0; i < kFiles; ++i) {
    const std::string hash = sha1Hex("/photos/" + std::to_string(i) + ".jpg");
    std::ofstream(folder / (hash + "_52114_1717171717000_v4_l2-s320-q78.jpg")) << 'x';
  }
  CacheFolderIndex index(folder);
  auto microsPerSweep = [&](CacheFolderIndex* with) {
    const auto start = Clock::now();
    for (int i = 0; i < kSweeps; ++i) {
      const std::string hash = sha1Hex("/photos/" + std::to_string(i * 7) + ".jpg");
      const std::string version = hash + "_52114_1717171717000_v4";
      deleteObsoleteThumbnailVariants(folder, hash, version, version + "_l2-s320-q78", with);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSweeps;
  };
  const double walked = microsPerSweep(nullptr);
  microsPerSweep(&index);  // the first sweep reads the folder once
  const double indexed = microsPerSweep(&index);
  std::printf("sweep after each thumbnail, %d files in the cache folder: walk %.0f us, index %.1f us\n", kFiles, walked,
              indexed);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const fs::path data =
      argc > 2 && *argv[2] ? fs::path(argv[2]) : fs::path(LUMAREX_BENCH_DATA) / "thumbnails-24mp-grain";
  const int fullCount = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, count) : count;
  std::printf("thumbnails: %d JPEGs of 6000 x 4000 in %s, level 2 (320 px, q78), 2 workers each\n", count,
              data.c_str());
  // Made in a process of its own: the parent starts no thread, so every
  // contender below forks from a single-threaded process.
  inChild([&] { return int(ensureFiles(data, count).size()); });
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) files.push_back(data / ("photo_" + std::to_string(i) + ".jpg"));
  warm(files);
  std::string pattern = (fs::temp_directory_path() / "lumarex-bench-thumbs-XXXXXX").string();
  const fs::path out = ::mkdtemp(pattern.data());
  for (const char* name : {"ours", "vips", "gdk-full", "gdk-scale"}) fs::create_directories(out / name);

  const Figures mine = inChild([&] { return ours(files, out / "ours"); });
  const Figures vips = vipsthumbnail(files, fs::absolute(out / "vips"));
  const std::vector<fs::path> fullFiles(files.begin(), files.begin() + fullCount);
  const Figures full = inChild([&] { return gdkOnTwoThreads(fullFiles, out / "gdk-full", decodeThenScale); });
  const Figures scaled = inChild([&] { return gdkOnTwoThreads(files, out / "gdk-scale", atScale); });
  print("ours", mine, files.size(), mine, files.size());
  print("vipsthumbnail", vips, files.size(), mine, files.size());
  print("gdk-full", full, fullFiles.size(), mine, files.size());
  print("gdk-at-scale", scaled, files.size(), mine, files.size());
  std::printf("targets: >= 1.0x vipsthumbnail, >= 3x gdk-full, >= 1.0x gdk-at-scale, peak RSS <= 250 MB\n");
  sweepFigures(out / "sweep");
  fs::remove_all(out);
  return 0;
}
