// lumarex-thumbs: the thumbnail cache from the command line.
//   lumarex-thumbs prewarm DIR --level N [--cache DIR2] [--jobs N]
//     makes the thumbnails of every album picture and video below DIR in DIR2
//     (a new temporary folder when not given, named on stderr) through the
//     cache's own queue, and prints one JSON object with the figures.
//   lumarex-thumbs path FILE --level N [--cache DIR2]
//     prints the thumbnail's path, or exits 1 when none can be made.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "media/library/media_paths.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "models/media_kinds.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;

// parse fills command and target by position, so they must stay the first two fields. Without
// --level the level is 2.
struct Arguments {
  std::string command;
  std::string target;
  int level = 2;
  std::optional<fs::path> cache;
  int jobs = 2;
};

int usage() {
  std::cerr << "usage: lumarex-thumbs prewarm DIR --level N [--cache DIR2] [--jobs N]\n"
               "       lumarex-thumbs path FILE --level N [--cache DIR2]\n";
  return 2;
}

// Reads two fixed words, then flags in pairs of name and value. None comes back for fewer than two
// words, a flag without a value, an unknown flag or command, or a number that std::stoi refuses. A
// flag given twice keeps its last value.
std::optional<Arguments> parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Arguments args{argv[1], argv[2]};
  for (int i = 3; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    // This step takes the value and the loop's own step moves on to the next flag: in prewarm DIR
    // --level 3 the flag is argv[3], the value argv[4], and i ends at 5, which is argc.
    const std::string value = argv[++i];
    try {
      if (flag == "--level") {
        args.level = std::stoi(value);
      } else if (flag == "--cache") {
        args.cache = fs::absolute(value);
      } else if (flag == "--jobs") {
        args.jobs = std::stoi(value);
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (args.command != "prewarm" && args.command != "path") return std::nullopt;
  return args;
}

fs::path cacheFolder(const Arguments& args) {
  if (args.cache) return *args.cache;
  // mkdtemp writes the final name over the X characters in place, so pattern must be writable and
  // holds the real path afterwards. Each call without --cache makes another folder, so a run calls
  // this once.
  std::string pattern = (fs::temp_directory_path() / "lumarex-thumbs-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  std::cerr << "cache: " << pattern << "\n";
  return pattern;
}

// Album pictures and videos below `root`, hidden places skipped.
std::vector<std::string> mediaBelow(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    // A failed check skips only this entry, because increment resets error before the loop tests
    // it. An error from opening root or from a step ends the walk with the files found so far.
    if (!it->is_regular_file(error)) continue;
    const std::string path = it->path().string();
    const auto extension = pathExtension(path);
    if (!extension || isHiddenMediaPath(path, root.string())) continue;
    const bool picture = std::find(kAlbumImageExtensions.begin(), kAlbumImageExtensions.end(), *extension) !=
                         kAlbumImageExtensions.end();
    const bool video = std::find(kAlbumVideoExtensions.begin(), kAlbumVideoExtensions.end(), *extension) !=
                       kAlbumVideoExtensions.end();
    if (picture || video) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Both callers declare the extractor before the cache, so the cache is destroyed first. The
// profile is set before any request, and prewarm reads it back to work out the thumbnail paths.
std::unique_ptr<IoLocalImageThumbnailCache> makeCache(const fs::path& folder, int jobs, int level,
                                                      VideoFrameExtractor& extractor) {
  auto cache = std::make_unique<IoLocalImageThumbnailCache>(IoLocalImageThumbnailCache::Options{
      .directory = folder,
      .maxConcurrentJobs = jobs,
      .videoFrameGenerators = platformVideoFrameGenerators(extractor),
  });
  cache->updateProfile(thumbnailCacheProfileForLevel(level));
  return cache;
}

int prewarm(const Arguments& args) {
  // Listed before the thumbnails are made, so that none written by this run is taken for input.
  const auto files = mediaBelow(fs::absolute(args.target).lexically_normal());
  const fs::path folder = cacheFolder(args);
  auto extractor = platformCreateVideoFrameExtractor();
  auto cache = makeCache(folder, args.jobs, args.level, *extractor);
  std::vector<LocalImagePrewarmRequest> requests;
  for (const auto& file : files) requests.push_back({file});
  const auto start = std::chrono::steady_clock::now();
  runUntilComplete(cache->prewarmThumbnails(requests));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Success is read from the disk: a file counts when its thumbnail exists for the profile in use,
  // even one left there by an earlier run. Each file adds at most 1, so the unsigned subtraction
  // for "failed" cannot wrap: 10 files with 8 thumbnails give 2.
  std::size_t made = 0;
  for (const auto& file : files) {
    const auto descriptor = CachedImageDescriptor::fromSource(file);
    if (descriptor && fs::exists(descriptor->thumbnailPath(folder, cache->profile()))) ++made;
  }
  // Linux gives ru_maxrss in kilobytes, so 51200 is printed as 52428800 bytes. RUSAGE_SELF leaves
  // out child processes.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  nlohmann::ordered_json out{{"files", files.size()},
                             {"made", made},
                             {"failed", files.size() - made},
                             {"seconds", seconds},
                             {"filesPerSecond", seconds > 0 ? double(files.size()) / seconds : 0.0},
                             {"peakRssBytes", std::int64_t(usage.ru_maxrss) * 1024}};
  std::cout << out.dump() << "\n";
  return 0;
}

int path(const Arguments& args) {
  const fs::path folder = cacheFolder(args);
  auto extractor = platformCreateVideoFrameExtractor();
  auto cache = makeCache(folder, 2, args.level, *extractor);
  const auto thumbnail = runUntilComplete(cache->resolveThumbnailPath(fs::absolute(args.target).string()));
  if (!thumbnail) return 1;
  std::cout << *thumbnail << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = parse(argc, argv);
  if (!args) return usage();
  try {
    // parse lets only two commands through, so anything but prewarm is path. prewarm returns 0
    // even when some files failed; the failures show only in its figures.
    return args->command == "prewarm" ? prewarm(*args) : path(*args);
  } catch (const std::exception& e) {
    std::cerr << "lumarex-thumbs: " << e.what() << "\n";
    return 2;
  }
}
