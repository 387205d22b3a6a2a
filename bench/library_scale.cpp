// The library at the scale of a long-kept camera roll, as a timed CLI: the
// generated library of tools/bench/make_library.sh (10,000 files in 25 album
// folders, 800 of them 24 MP JPEGs), made once into the build tree and
// reused. Every figure runs in a child process of its own, once on the
// first 2 cores and once on all of them, and the whole report is one JSON
// object on standard output:
//    1 first loadAlbums on an empty store (discovery and rescan)
//    2 streamAlbumMedia of the largest album: first batch, whole stream,
//      helper processes started for capture dates
//    3 an idle periodic rescan: time, notifications, box bytes written
//    4 prewarm of the whole library at level 2: files/s, peak RSS, and
//      vipsthumbnail over the same JPEGs at the same parallelism
//    5 visible requests (newest first) while prewarms are queued: p50, p95
//    6 a trim over 6,500 cache files
//    7 HEIC display proxies: median
//    8 one video frame by the ffmpeg grab and by the player: medians
//    9 buildLibraryCaptureIndex over every file
//   10 churn: every thumbnail requested, then the first 1,000 again; how
//      many were made again because the budget had trimmed them
//   11 peak RSS of the whole run (the process itself, without helpers)
// Each figure carries its target and whether it was met, plus CPU seconds
// (this process and its helpers) beside wall time: on a busy machine the
// CPU time is the steadier figure. A missed target never fails the run; a
// missing peer program is reported and its ratio left out.
//
//   library_scale [--files N] [--large N] [--dir DIR] [--only 5] [--visible N]
//
// --only 5 runs figure 5 alone (its peak RSS still as figure 11); --visible
// sets its visible requests (300 unless given).
#include <glib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "media/metadata/library_capture_index.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"
#include "media/thumbnails/video_thumbnail.hpp"
#include "media/video/video_frame_extractor.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/box_store/box.hpp"
#include "support/albums_library.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
using namespace lumarex;
using namespace lumarex::bench;

double peakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// User and system time of this process and of the helpers it waited for.
double cpuSeconds() {
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

// A figure with an upper bound as its target.
Json atMost(double value, const char* unit, double target) {
  return {{"value", value}, {"unit", unit}, {"target", "<= " + std::to_string(target)}, {"met", value <= target}};
}

// Times `work` on the wall clock and in CPU time.
struct Timed {
  double ms = 0;
  double cpuMs = 0;
};
Timed timed(const std::function<void()>& work) {
  const double cpuBefore = cpuSeconds();
  const auto start = Clock::now();
  work();
  return {milliseconds(Clock::now() - start), (cpuSeconds() - cpuBefore) * 1000};
}

struct LibraryFiles {
  std::vector<std::string> all;
  std::vector<std::string> jpegs;
  std::vector<std::string> images;  // JPEG, PNG, HEIC
  std::vector<std::string> heics;
  std::vector<std::string> videos;
};

std::string lowerExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension;
}

LibraryFiles filesOf(const fs::path& root) {
  LibraryFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    files.all.push_back(entry.path().string());
  }
  std::sort(files.all.begin(), files.all.end());
  for (const auto& path : files.all) {
    const std::string extension = lowerExtension(path);
    if (extension == ".jpg" || extension == ".jpeg") files.jpegs.push_back(path);
    if (extension == ".heic") files.heics.push_back(path);
    if (extension == ".mp4") {
      files.videos.push_back(path);
    } else {
      files.images.push_back(path);
    }
  }
  return files;
}

fs::path makeTemporaryFolder(const char* name) {
  gchar* made = g_dir_make_tmp(name, nullptr);
  const fs::path folder = made ? made : "";
  g_free(made);
  return folder;
}

template <typename T>
void listenToEnd(Stream<T> stream, const std::function<void(const T&)>& onData) {
  bool done = false;
  auto subscription =
      stream.listen([&](T value) { onData(value); }, [&](std::exception_ptr) { done = true; }, [&] { done = true; });
  while (!done) iterateCurrentContext(true);
}

// Figures 1-3 and 9: the albums state and the capture index.
void albumFigures(const fs::path& root, const LibraryFiles& files, Json& out) {
  KillableWorker worker(KillableWorker::locateHelper());
  ImageTakenAtJob job = killableImageTakenAtJob(worker);
  int helpers = 0;
  AlbumsLibrary library(root, [&](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
    ++helpers;
    co_return co_await job(std::move(paths));
  });

  const Timed load = timed([&] { runUntilComplete(library.state->load()); });
  std::int64_t items = 0;
  const auto albums = library.state->albums();
  for (const auto& album : albums) items += album.itemCount;
  out["1_first_load"] = atMost(load.ms, "ms", 2000);
  out["1_first_load"]["cpu_ms"] = load.cpuMs;
  out["1_first_load"]["albums"] = albums.size();
  out["1_first_load"]["media_files"] = items;
  out["1_first_load"]["helper_processes"] = helpers;

  const auto largest = std::max_element(albums.begin(), albums.end(),
                                        [](const Album& a, const Album& b) { return a.itemCount < b.itemCount; });
  if (largest != albums.end()) {
    helpers = 0;
    double firstBatch = -1;
    std::size_t streamed = 0;
    const auto start = Clock::now();
    const Timed stream = timed([&] {
      listenToEnd<MediaItemList>(library.state->streamAlbumMedia(largest->id), [&](const MediaItemList& list) {
        if (firstBatch < 0) firstBatch = milliseconds(Clock::now() - start);
        streamed = list.size();
      });
    });
    Json figure;
    figure["album_files"] = largest->itemCount;
    figure["streamed"] = streamed;
    figure["first_batch"] = atMost(firstBatch, "ms", 150);
    figure["full_stream"] = atMost(stream.ms, "ms", 2000);
    figure["full_stream"]["cpu_ms"] = stream.cpuMs;
    figure["helper_processes"] = helpers;
    out["2_stream_largest_album"] = figure;
  }

  int notifications = 0;
  sigc::connection connection = library.state->signal_changed().connect([&] { ++notifications; });
  auto box = runUntilComplete(library.boxes.open(AlbumRepository::kBoxName));
  runUntilComplete(box->whenIdle());
  const auto length = box->fileLength();
  const Timed rescan = timed([&] { runUntilComplete(library.state->retryLoad()); });
  runUntilComplete(box->whenIdle());
  connection.disconnect();
  out["3_idle_rescan"] = atMost(rescan.ms, "ms", 1000);
  out["3_idle_rescan"]["cpu_ms"] = rescan.cpuMs;
  out["3_idle_rescan"]["notifications"] = notifications;
  out["3_idle_rescan"]["box_bytes_written"] = box->fileLength() - length;
  out["3_idle_rescan"]["met"] = rescan.ms <= 1000 && notifications == 0 && box->fileLength() == length;

  const Timed index = timed([&] { runUntilComplete(metadata::buildLibraryCaptureIndex(files.all)); });
  out["9_capture_index"] = {{"files", files.all.size()}, {"ms", index.ms}, {"cpu_ms", index.cpuMs}};
}

// vipsthumbnail over `files` in `processes` processes at once, one thread
// each; nothing when the program is missing.
std::optional<Timed> vipsthumbnail(const std::vector<std::string>& files, const fs::path& out, int processes) {
  if (!runQuiet({"vipsthumbnail", "--vips-version"})) return std::nullopt;
  ::setenv("VIPS_CONCURRENCY", "1", 1);
  const std::string output = (out / "%s.jpg[Q=78]").string();
  bool ok = true;
  const Timed took = timed([&] {
    std::vector<std::thread> runs;
    std::vector<char> results(std::size_t(processes), 1);
    for (int part = 0; part < processes; ++part) {
      runs.emplace_back([&, part] {
        std::vector<std::string> args{"vipsthumbnail", "--size", "320", "-o", output};
        for (std::size_t i = std::size_t(part); i < files.size(); i += std::size_t(processes)) args.push_back(files[i]);
        results[std::size_t(part)] = runQuiet(args);
      });
    }
    for (auto& run : runs) run.join();
    ok = std::all_of(results.begin(), results.end(), [](char r) { return r != 0; });
  });
  if (!ok) return std::nullopt;
  return took;
}

std::vector<LocalImagePrewarmRequest> requestsFor(std::vector<std::string>::const_iterator begin,
                                                  std::vector<std::string>::const_iterator end) {
  std::vector<LocalImagePrewarmRequest> requests;
  for (auto it = begin; it != end; ++it) requests.push_back({*it});
  return requests;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

Task<void> timedRequest(IoLocalImageThumbnailCache& cache, std::string path, Clock::time_point start,
                        std::vector<double>& latencies, std::optional<std::string>& answer, int& left) {
  try {
    answer = co_await cache.resolveThumbnailPath(path);
  } catch (...) {
  }
  latencies.push_back(milliseconds(Clock::now() - start));
  --left;
}

// Resolves `paths`, `window` at a time as a scrolling grid asks; answers
// how many of them needed a new thumbnail (the answer was not among the
// files the folder held before).
int resolveAll(IoLocalImageThumbnailCache& cache, const std::vector<std::string>& paths, std::size_t window) {
  const auto before = namesIn(cache.directory());
  int made = 0;
  std::vector<double> latencies;
  for (std::size_t at = 0; at < paths.size(); at += window) {
    const std::size_t end = std::min(paths.size(), at + window);
    std::vector<std::optional<std::string>> answers(end - at);
    int left = int(end - at);
    for (std::size_t i = at; i < end; ++i)
      spawn(timedRequest(cache, paths[i], Clock::now(), latencies, answers[i - at], left));
    while (left > 0) iterateCurrentContext(true);
    for (const auto& answer : answers) made += answer && !before.contains(*answer);
  }
  return made;
}

struct RunOptions {
  bool onlyVisibleFigure = false;
  std::size_t visible = 300;
};

// Figures 4-8 and 10: the thumbnail cache.
void thumbnailFigures(const LibraryFiles& files, const fs::path& scratch, const RunOptions& options, Json& out) {
  constexpr int kParallelism = 2;
  const fs::path wholeCache = scratch / "prewarm";
  {
    // Figure 5 first, on a cache of its own: visible requests, newest
    // first, behind a queue of prewarms.
    const fs::path busyCache = scratch / "visible";
    IoLocalImageThumbnailCache cache({.directory = busyCache, .maxConcurrentJobs = kParallelism});
    cache.updateProfile(thumbnailCacheProfileForLevel(2));
    const std::size_t prewarms = std::min<std::size_t>(1000, files.images.size() / 2);
    const std::size_t visible = std::min<std::size_t>(options.visible, files.images.size() - prewarms);
    bool prewarmed = false;
    spawn([](IoLocalImageThumbnailCache& c, std::vector<LocalImagePrewarmRequest> r, bool& done) -> Task<void> {
      co_await c.prewarmThumbnails(std::move(r));
      done = true;
    }(cache, requestsFor(files.images.begin(), files.images.begin() + long(prewarms)), prewarmed));
    std::vector<double> latencies;
    std::vector<std::optional<std::string>> answers(visible);
    int left = int(visible);
    const auto start = Clock::now();
    for (std::size_t i = visible; i-- > 0;)
      spawn(timedRequest(cache, files.images[prewarms + i], start, latencies, answers[i], left));
    while (left > 0) iterateCurrentContext(true);
    while (!prewarmed) iterateCurrentContext(true);
    out["5_visible_behind_prewarm"] = {{"visible", visible},
                                       {"queued_prewarms", prewarms},
                                       {"p50_ms", percentile(latencies, 0.5)},
                                       {"p95", atMost(percentile(latencies, 0.95), "ms", 300)}};
    out["5_visible_behind_prewarm"]["heic_visible"] =
        std::count_if(files.images.begin() + long(prewarms), files.images.begin() + long(prewarms + visible),
                      [](const std::string& path) { return lowerExtension(path) == ".heic"; });
  }
  if (options.onlyVisibleFigure) return;

  IoLocalImageThumbnailCache cache({.directory = wholeCache, .maxConcurrentJobs = kParallelism});
  cache.updateProfile(thumbnailCacheProfileForLevel(2));
  const Timed jpegs =
      timed([&] { runUntilComplete(cache.prewarmThumbnails(requestsFor(files.jpegs.begin(), files.jpegs.end()))); });
  std::vector<std::string> others;
  std::set_difference(files.all.begin(), files.all.end(), files.jpegs.begin(), files.jpegs.end(),
                      std::back_inserter(others));
  const Timed rest =
      timed([&] { runUntilComplete(cache.prewarmThumbnails(requestsFor(others.begin(), others.end()))); });
  const double rate = jpegs.ms > 0 ? files.jpegs.size() * 1000.0 / jpegs.ms : 0;
  Json prewarm;
  prewarm["files"] = files.all.size();
  prewarm["files_per_s"] = (jpegs.ms + rest.ms) > 0 ? files.all.size() * 1000.0 / (jpegs.ms + rest.ms) : 0;
  prewarm["jpeg_files_per_s"] = rate;
  prewarm["jpeg_cpu_ms_per_file"] = files.jpegs.empty() ? 0 : jpegs.cpuMs / files.jpegs.size();
  prewarm["others_files_per_s"] = rest.ms > 0 ? others.size() * 1000.0 / rest.ms : 0;
  prewarm["peak_rss_mib"] = peakRssMiB();
  prewarm["parallelism"] = kParallelism;
  const fs::path vipsOut = scratch / "vips";
  fs::create_directories(vipsOut);
  if (auto peer = vipsthumbnail(files.jpegs, vipsOut, kParallelism)) {
    const double peerRate = peer->ms > 0 ? files.jpegs.size() * 1000.0 / peer->ms : 0;
    const double ratio = peerRate > 0 ? rate / peerRate : 0;
    prewarm["vipsthumbnail_files_per_s"] = peerRate;
    prewarm["vipsthumbnail_cpu_ms_per_file"] = files.jpegs.empty() ? 0 : peer->cpuMs / files.jpegs.size();
    prewarm["ratio"] = {{"value", ratio}, {"target", ">= 1.0"}, {"met", ratio >= 1.0}};
  } else {
    prewarm["vipsthumbnail"] = "missing: ratio skipped";
  }
  fs::remove_all(vipsOut);
  out["4_prewarm_level_2"] = prewarm;

  // Figure 10: the budget against the library.
  const int firstPass = resolveAll(cache, files.all, 32);
  const std::vector<std::string> firstThousand(files.all.begin(),
                                               files.all.begin() + long(std::min<std::size_t>(1000, files.all.size())));
  const int secondPass = resolveAll(cache, firstThousand, 32);
  out["10_churn"] = {
      {"requested", files.all.size()},          {"made_again_all", firstPass},
      {"then_first", firstThousand.size()},     {"made_again_first", secondPass},
      {"budget_files", kThumbnailBudget.files}, {"cache_files", cacheDirectoryStatus(wholeCache).fileCount}};

  // Figure 6: a trim over a folder past the file budget.
  const fs::path trimFolder = scratch / "trim";
  fs::create_directories(trimFolder);
  for (int i = 0; i < 6500; ++i) {
    const std::string hash = sha1Hex("/photos/" + std::to_string(i) + ".jpg");
    std::ofstream(trimFolder / (hash + "_52114_1717171717000_v4_l2-s320-q78.jpg")) << 'x';
  }
  std::size_t trimmed = 0;
  const Timed trim = timed([&] { trimmed = trimCacheDirectory(trimFolder, std::chrono::system_clock::now()).size(); });
  out["6_trim_6500"] = atMost(trim.ms, "ms", 500);
  out["6_trim_6500"]["cpu_ms"] = trim.cpuMs;
  out["6_trim_6500"]["deleted"] = trimmed;

  // Figure 7: HEIC display proxies on a cache of their own.
  {
    IoLocalImageThumbnailCache proxies({.directory = scratch / "proxies", .maxConcurrentJobs = kParallelism});
    std::vector<double> times;
    for (std::size_t i = 0; i < std::min<std::size_t>(5, files.heics.size()); ++i) {
      times.push_back(timed([&] { runUntilComplete(proxies.resolveDisplayPath(files.heics[i])); }).ms);
    }
    out["7_heic_display_proxy"] = atMost(percentile(times, 0.5), "ms (median)", 1500);
    out["7_heic_display_proxy"]["samples"] = times.size();
  }

  // Figure 8: one frame of a clip, both ways.
  if (!files.videos.empty()) {
    const fs::path clip = files.videos.front();
    auto ffmpeg = ffmpegVideoFrameGenerator();
    PlayerVideoFrameExtractor player;
    std::vector<double> grab, played;
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
      grab.push_back(timed([&] { failed += !runUntilComplete(ffmpeg(clip, scratch / "grab.jpg", 320, 80)); }).ms);
      played.push_back(
          timed([&] { failed += !runUntilComplete(player.extractFrame(clip, scratch / "played.jpg", 320, 80)); }).ms);
    }
    out["8_video_frame"] = {{"ffmpeg_grab", atMost(percentile(grab, 0.5), "ms (median)", 1000)},
                            {"player", atMost(percentile(played, 0.5), "ms (median)", 1000)},
                            {"failed", failed}};
  }
}

// One run of every figure on the first `cores` processors; its JSON text
// comes back through `fd`.
void runFigures(const fs::path& root, unsigned cores, const RunOptions& options, int fd) {
  restrictToFirstCores(cores);
  Json out;
  out["cores"] = std::min(cores, std::thread::hardware_concurrency());
  const LibraryFiles files = filesOf(root);
  const fs::path scratch = makeTemporaryFolder("lumarex-library-scale-XXXXXX");
  const auto start = Clock::now();
  const double cpuBefore = cpuSeconds();
  try {
    if (!options.onlyVisibleFigure) albumFigures(root, files, out);
    // The long part follows: what is known so far goes to the error output.
    std::fprintf(stderr, "library_scale: %s\n", out.dump().c_str());
    thumbnailFigures(files, scratch, options, out);
  } catch (const std::exception& error) {
    out["error"] = error.what();
  }
  out["wall_s"] = milliseconds(Clock::now() - start) / 1000;
  out["cpu_s"] = cpuSeconds() - cpuBefore;
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  const std::string text = out.dump();
  for (std::size_t at = 0; at < text.size();) {
    const auto wrote = ::write(fd, text.data() + at, text.size() - at);
    if (wrote <= 0) break;
    at += std::size_t(wrote);
  }
}

// Runs one set of figures in a child; its peak RSS is figure 11.
Json inChild(const fs::path& root, unsigned cores, const RunOptions& options) {
  int fds[2];
  if (::pipe(fds) != 0) return {{"error", "no pipe"}};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    runFigures(root, cores, options, fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Json run = Json::parse(text, nullptr, false);
  if (run.is_discarded()) run = {{"error", "the run ended without figures (status " + std::to_string(status) + ")"}};
  run["11_peak_rss"] = atMost(usage.ru_maxrss / 1024.0, "MiB", 500);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  std::string files = "10000", large = "800";
  fs::path root;
  RunOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--files")
      files = argv[i + 1];
    else if (option == "--large")
      large = argv[i + 1];
    else if (option == "--dir")
      root = argv[i + 1];
    else if (option == "--only")
      options.onlyVisibleFigure = std::string(argv[i + 1]) == "5";
    else if (option == "--visible")
      options.visible = std::size_t(std::max(1, std::atoi(argv[i + 1])));
  }
  if (root.empty()) root = fs::path(LUMAREX_BENCH_DATA) / ("library-" + files);
  std::string made;
  if (!runQuiet({LUMAREX_MAKE_LIBRARY, root.string(), "--files", files, "--large", large}, &made)) {
    std::fprintf(stderr, "library_scale: the library could not be made in %s\n", root.c_str());
    return 1;
  }
  Json report;
  report["library"] = made.substr(0, made.find_last_not_of('\n') + 1);
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) > 0) report["load_average"] = load[0];
  report["note"] = "wall times on a shared machine are pessimistic; cpu_ms beside them";
  report["runs"] = Json::array();
  for (unsigned cores : {2u, std::thread::hardware_concurrency()})
    report["runs"].push_back(inChild(root, cores, options));
  std::printf("%s\n", report.dump(2).c_str());
  return 0;
}
