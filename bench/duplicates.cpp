// Timed CLI: the duplicates engine over generated pictures, with its peers.
//   duplicates [FILES=10000] [DATA_DIR=/work/benchlib/dupes] [PEER_FILES=0]
// The first run generates FILES 1600 x 1200 JPEGs (quality 80) into DATA_DIR
// with the ground truth beside them and keeps them: smooth random pictures,
// 1,000 near variants of some (resized, re-encoded, 10 % brighter or darker,
// 2 % cropped), 300 byte copies and 200 burst shots (a slightly moved frame
// of a picture, taken 1-3 s after it in the same album). Prints:
//   exact        the exact stage over every file
//   hash-cold    thumbnails made and hashed, over the first 1,000 pictures
//   hash-warm    thumbnails cached, hashes computed: the search's own batches
//                (one helper at a time, each hashing on up to 4 threads) and
//                the hash of the cached thumbnails on 4 threads and on 1
//   stored       a second search with every hash stored
//   grouping     the grouping alone over the 10k hashes and over 1M synthetic
//   recall       by Hamming distance 0-8: the ground-truth pairs at that
//                distance and the share the search grouped; precision of the
//                near groups' pairs
//   peers        findimagedupes (whole process) and tools/dupes/pil_dhash.py
//                over every cached thumbnail (or the first PEER_FILES when
//                that is above 0), one core, median of 3, beside our hash of
//                the same files on one core.
// Figures only: nothing passes or fails.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <vips/vips8>

#include "core/async.hpp"
#include "core/programs.hpp"
#include "media/image/image_codec.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "repositories/media_hash_repository.hpp"
#include "services/intelligence/similar_media_coordinator.hpp"
#include "services/intelligence/thumbnail_hash_file.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// One generated file: its family (pictures of one family look alike), how it
// was made, and its capture time in microseconds (0: none).
struct Truth {
  std::string relative;
  int family = 0;
  std::string kind;
  std::int64_t takenUs = 0;
};

vips::VImage smoothPicture(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto layer = [&](int w, int h) {
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
    for (auto& p : pixels) p = std::uint8_t(byte(random));
    return vips::VImage::new_from_memory(pixels.data(), pixels.size(), w, h, 3, VIPS_FORMAT_UCHAR)
        .copy_memory()
        .resize(1600.0 / w, vips::VImage::option()->set("kernel", VIPS_KERNEL_CUBIC));
  };
  return (layer(16, 12) * 0.75 + layer(64, 48) * 0.25).cast(VIPS_FORMAT_UCHAR);
}

void save(const vips::VImage& image, const fs::path& path, int quality = 80) {
  fs::create_directories(path.parent_path());
  image.cast(VIPS_FORMAT_UCHAR).jpegsave(path.c_str(), vips::VImage::option()->set("Q", quality)->set("strip", true));
}

// Generates the pictures and the truth once; later runs read the truth.
std::vector<Truth> dataset(const fs::path& dir, int files) {
  const auto truthFile = dir / ("truth-" + std::to_string(files) + ".tsv");
  std::vector<Truth> truth;
  if (fs::exists(truthFile)) {
    std::ifstream in(truthFile);
    Truth t;
    while (in >> t.relative >> t.family >> t.kind >> t.takenUs) truth.push_back(t);
    return truth;
  }
  const int variants = files / 10, copies = files * 3 / 100, bursts = files / 50;
  const int originals = files - variants - copies - bursts;
  const std::int64_t epoch = 1'600'000'000'000'000;
  for (int i = 0; i < originals; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "a%03d/p%05d.jpg", i / 100, i);
    truth.push_back({name, i, "original", 0});
  }
  std::mt19937 random(42);
  const char* kinds[] = {"resized", "reencoded", "brighter", "darker", "cropped"};
  for (int v = 0; v < variants; ++v) {
    const int of = int(random() % originals);
    char name[64];
    std::snprintf(name, sizeof name, "v%03d/v%05d-%s.jpg", int(random() % 100), v, kinds[v % 5]);
    truth.push_back({name, of, kinds[v % 5], 0});
  }
  for (int c = 0; c < copies; ++c) {
    const int of = int(random() % originals);
    char name[64];
    std::snprintf(name, sizeof name, "c%03d/c%05d.jpg", int(random() % 100), c);
    truth.push_back({name, of, "copy", 0});
  }
  for (int b = 0; b < bursts; ++b) {
    const int of = int(random() % originals);
    // The original gets a time; the burst shot lands in its album 1-3 s later.
    truth[std::size_t(of)].takenUs = epoch + std::int64_t(of) * 60'000'000;
    char name[64];
    std::snprintf(name, sizeof name, "a%03d/b%05d.jpg", of / 100, b);
    truth.push_back(
        {name, of, "burst", truth[std::size_t(of)].takenUs + 1'000'000 + std::int64_t(random() % 2'000'000)});
  }

  std::printf("generating %d pictures into %s\n", files, dir.c_str());
  std::fflush(stdout);
  vips_concurrency_set(1);
  // Originals first, then what is made from them.
  for (const bool originalsPass : {true, false}) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i = next++; i < truth.size(); i = next++) {
        const auto& t = truth[i];
        const auto out = dir / t.relative;
        if ((t.kind == "original") != originalsPass || fs::exists(out)) continue;
        const auto picture = smoothPicture(std::uint32_t(t.family) * 7919u + 1);
        if (t.kind == "original") {
          save(picture, out);
        } else if (t.kind == "copy") {
          fs::create_directories(out.parent_path());
          fs::copy_file(dir / truth[std::size_t(t.family)].relative, out, fs::copy_options::overwrite_existing);
        } else if (t.kind == "resized") {
          save(picture.resize(0.75), out);
        } else if (t.kind == "reencoded") {
          save(picture, out, 55);
        } else if (t.kind == "brighter") {
          save(picture.linear(1.1, 0.0), out);
        } else if (t.kind == "darker") {
          save(picture.linear(0.9, 0.0), out);
        } else if (t.kind == "cropped") {
          save(picture.crop(16, 12, 1568, 1176), out);
        } else {  // burst: the frame moved by a few pixels, a little brighter
          save(picture.crop(6, 4, 1594, 1196).resize(1600.0 / 1594).linear(1.03, 0.0), out);
        }
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
  }
  std::ofstream out(truthFile);
  for (const auto& t : truth) out << t.relative << '\t' << t.family << '\t' << t.kind << '\t' << t.takenUs << '\n';
  return truth;
}

std::vector<AlbumMediaItem> itemsOf(const fs::path& dir, const std::vector<Truth>& truth) {
  std::vector<AlbumMediaItem> items;
  for (const auto& t : truth) {
    AlbumMediaItem item;
    const auto slash = t.relative.find('/');
    item.albumId = t.relative.substr(0, slash);
    item.relativePath = t.relative.substr(slash + 1);
    item.id = albumMediaItemId(item.albumId, item.relativePath);
    item.path = (dir / t.relative).string();
    item.fileName = item.relativePath;
    item.sizeBytes = std::int64_t(fs::file_size(item.path));
    if (t.takenUs) item.takenAt = localtime::Moment(std::chrono::microseconds(t.takenUs));
    items.push_back(std::move(item));
  }
  return items;
}

struct Search {
  fs::path support;
  AppInstanceLock lock;
  AppBoxOpener opener{lock};
  std::unique_ptr<MediaHashRepository> hashes;
  std::unique_ptr<IoLocalImageThumbnailCache> thumbnails;
  KillableWorker worker;
  std::unique_ptr<PerceptualHashSource> source;
  IoLocalSyncFileAccess files;

  Search(const fs::path& boxes, const fs::path& thumbnailFolder) : support(boxes) {
    fs::create_directories(boxes);
    opener.rootAt(boxes);
    hashes = std::make_unique<MediaHashRepository>(opener);
    thumbnails = std::make_unique<IoLocalImageThumbnailCache>(
        IoLocalImageThumbnailCache::Options{.directory = thumbnailFolder, .maxConcurrentJobs = 4});
    thumbnails->updateProfile(thumbnailCacheProfileForLevel(2));
    source = std::make_unique<PerceptualHashSource>(*thumbnails, worker);
  }
  SimilarMediaSearch options(bool perceptual) {
    SimilarMediaSearch s;
    s.quickHash = [this](std::string path) { return files.quickHashHex(std::move(path)); };
    s.fullHash = [this](std::string path) { return files.sha256Hex(std::move(path)); };
    s.hashes = hashes.get();
    if (perceptual) {
      s.perceptualHashBatch = [this](std::vector<std::string> paths) {
        return source->hashBatchFromThumbnails(std::move(paths));
      };
    }
    return s;
  }
};

// Hashes the files on `threads` threads; returns images per second.
double hashRate(const std::vector<std::string>& thumbnails, int threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  const auto start = SteadyClock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < thumbnails.size(); i = next++) {
        if (!hashThumbnailFile(thumbnails[i]).hex) ++failed;
      }
    });
  }
  for (auto& t : pool) t.join();
  const double rate = double(thumbnails.size()) / secondsSince(start);
  if (failed > 0) std::printf("  %d of %zu thumbnails gave no hash\n", failed.load(), thumbnails.size());
  return rate;
}

// The median wall time of three runs of a whole process on one core.
// `expectedLines` (when not negative): the lines it must print, one a file.
double peerSeconds(std::vector<std::string> argv, int expectedLines) {
  argv.insert(argv.begin(), {"taskset", "-c", "0"});
  std::vector<double> times;
  for (int run = 0; run < 3; ++run) {
    const auto start = SteadyClock::now();
    const auto result = programs::run({.argv = argv, .deadline = std::chrono::minutes(30)});
    times.push_back(secondsSince(start));
    const auto lines = std::count(result.out.begin(), result.out.end(), '\n');
    if (run == 0 && expectedLines >= 0 && lines != expectedLines) {
      std::printf("  peer %s printed %ld lines, not %d: %.200s %.200s\n", argv[3].c_str(), long(lines), expectedLines,
                  result.out.c_str(), result.err.c_str());
    }
    if (!result.succeeded()) {
      std::printf("  peer %s failed: %s\n", argv[3].c_str(), result.describe().c_str());
      return -1;
    }
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

std::string loadLine() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::stoi(argv[1]) : 10000;
  const fs::path dir = argc > 2 && *argv[2] ? fs::path(argv[2]) : fs::path("/work/benchlib/dupes");
  const int peerFiles = argc > 3 ? std::stoi(argv[3]) : 0;
  ensureImageCodec();
  std::printf("load %s\n", loadLine().c_str());
  const auto truth = dataset(dir, files);
  const auto items = itemsOf(dir, truth);
  std::map<std::string, int> familyOf;
  for (std::size_t i = 0; i < items.size(); ++i) familyOf[items[i].id] = truth[i].family;

  char pattern[] = "/tmp/lumarex-bench-dupes-XXXXXX";
  const fs::path run = ::mkdtemp(pattern);
  const fs::path thumbnailFolder = dir / "support" / "image_thumbnails";

  // Exact stage alone.
  {
    Search search(run / "exact", thumbnailFolder);
    const auto start = SteadyClock::now();
    const auto groups = runUntilComplete(findSimilarMedia(items, search.options(false)));
    std::size_t copies = 0;
    for (const auto& g : groups) copies += g.items.size() - 1;
    std::printf("exact: %zu files in %.2f s, %zu groups, %zu removable copies (truth %d)\n", items.size(),
                secondsSince(start), groups.size(), copies, files * 3 / 100);
  }

  // Cold: thumbnails made and hashed, over the first 1,000 pictures.
  {
    Search search(run / "cold", run / "cold-thumbnails");
    const std::vector<AlbumMediaItem> some(items.begin(), items.begin() + std::min<std::size_t>(1000, items.size()));
    const auto start = SteadyClock::now();
    runUntilComplete(findSimilarMedia(some, search.options(true)));
    const double seconds = secondsSince(start);
    std::printf("hash-cold: %zu pictures in %.2f s = %.0f images/s (thumbnails made, 4 jobs)\n", some.size(), seconds,
                double(some.size()) / seconds);
  }

  // Warm: the shared thumbnails made once (not timed), hashes computed.
  Search search(run / "warm", thumbnailFolder);
  {
    std::vector<LocalImagePrewarmRequest> requests;
    for (const auto& item : items) requests.push_back({item.path});
    const auto start = SteadyClock::now();
    runUntilComplete(search.thumbnails->prewarmThumbnails(requests));
    std::printf("thumbnails ready in %.1f s\n", secondsSince(start));
  }
  // A search of `some` with `hashes` over `search`'s thumbnails: the whole
  // search, and its hashing phase from its first report (the first batch
  // done) to the grouping's.
  const auto timedSearch = [](const char* label, Search& over, const std::vector<AlbumMediaItem>& some) {
    auto options = over.options(true);
    std::optional<SteadyClock::time_point> hashingFrom, groupingFrom;
    int firstBatch = 0, hashed = 0;
    options.onProgress = [&](const SimilarMediaProgress& p) {
      if (p.phase == SimilarSearchPhase::hashing && !hashingFrom) {
        hashingFrom = SteadyClock::now();
        firstBatch = p.done;
      }
      if (p.phase == SimilarSearchPhase::hashing) hashed = p.done;
      if (p.phase == SimilarSearchPhase::grouping && !groupingFrom) groupingFrom = SteadyClock::now();
    };
    const auto start = SteadyClock::now();
    auto found = runUntilComplete(findSimilarMedia(some, std::move(options)));
    const double seconds = secondsSince(start);
    std::printf("%s: %zu files in %.2f s = %.0f files/s\n", label, some.size(), seconds, double(some.size()) / seconds);
    if (hashingFrom && groupingFrom) {
      const double hashing = std::chrono::duration<double>(*groupingFrom - *hashingFrom).count();
      std::printf("  its hashing phase after the first batch: %d pictures in %.2f s = %.0f images/s\n",
                  hashed - firstBatch, hashing, double(hashed - firstBatch) / hashing);
    }
    return found;
  };
  // The cache keeps at most 6,000 thumbnails, so over 10,000 pictures the
  // first search makes again what the prewarm's trim removed.
  const auto groups = timedSearch("first search (some thumbnails made again)", search, items);
  // Warm: a new store and cache object over the last 5,000 pictures, whose
  // thumbnails the first search has just made or used.
  {
    Search again(run / "warm-again", thumbnailFolder);
    const std::vector<AlbumMediaItem> last(items.end() - std::ptrdiff_t(std::min<std::size_t>(5000, items.size())),
                                           items.end());
    timedSearch("hash-warm (search, one helper per batch of 64, target >= 1000 images/s)", again, last);
  }
  std::vector<std::string> thumbnailPaths;
  for (const auto& item : items) {
    // Copied at once: the cache trims its folder to its size limit, which
    // 10,000 thumbnails pass, so a path it gave may be gone a moment later.
    if (const auto path = runUntilComplete(search.thumbnails->resolveThumbnailPath(item.path))) {
      const auto copy = run / "thumbnails" / (std::to_string(thumbnailPaths.size()) + ".jpg");
      fs::create_directories(copy.parent_path());
      std::error_code error;
      if (fs::copy_file(*path, copy, fs::copy_options::overwrite_existing, error)) thumbnailPaths.push_back(copy);
    }
  }
  const double rate4 = hashRate(thumbnailPaths, 4);
  const double rate1 = hashRate(thumbnailPaths, 1);
  std::printf(
      "hash-warm (decode + hash of cached thumbnails): %.0f images/s on 4 threads, %.0f on 1 (target >= 1000 on 4)\n",
      rate4, rate1);

  // Every hash stored.
  {
    const auto start = SteadyClock::now();
    runUntilComplete(findSimilarMedia(items, search.options(true)));
    std::printf("stored: second search in %.2f s (target <= 3 s)\n", secondsSince(start));
  }

  // Grouping alone.
  {
    const auto stored = runUntilComplete(search.hashes->readAll(items));
    HashById hashById;
    for (const auto& item : items) {
      const auto it = stored.find(MediaHashRepository::keyFor(item));
      if (it != stored.end() && it->second.hash) hashById[item.id] = *it->second.hash;
    }
    auto start = SteadyClock::now();
    const auto near = groupNearDuplicates(items, hashById, nullptr);
    std::printf("grouping: %zu hashes in %.1f ms (target <= 50 ms), %zu groups\n", hashById.size(),
                secondsSince(start) * 1000, near.size());

    // Recall by distance: the truth's near pairs (original, variant or burst).
    std::map<std::string, std::size_t> groupOf;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (const auto& item : groups[g].items) groupOf[item.id] = g;
    }
    std::vector<int> pairs(65), found(65);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (truth[i].kind == "original" || truth[i].kind == "copy") continue;
      const auto& original = items[std::size_t(truth[i].family)];
      const auto a = hashById.find(original.id), b = hashById.find(items[i].id);
      if (a == hashById.end() || b == hashById.end()) continue;
      const int d = a->second.distanceTo(b->second);
      ++pairs[std::size_t(d)];
      const auto ga = groupOf.find(original.id), gb = groupOf.find(items[i].id);
      if (ga != groupOf.end() && gb != groupOf.end() && ga->second == gb->second) ++found[std::size_t(d)];
    }
    int far = 0;
    for (int d = 9; d <= 64; ++d) far += pairs[std::size_t(d)];
    for (int d = 0; d <= 8; ++d) {
      std::printf("recall d=%d: %d pairs, %.1f %% grouped\n", d, pairs[std::size_t(d)],
                  pairs[std::size_t(d)] ? 100.0 * found[std::size_t(d)] / pairs[std::size_t(d)] : 0.0);
    }
    std::printf("recall d>8: %d pairs (never grouped directly)\n", far);
    long long truePairs = 0, allPairs = 0;
    for (const auto& g : groups) {
      if (g.kind != SimilarityKind::nearIdentical) continue;
      for (std::size_t x = 0; x < g.items.size(); ++x) {
        for (std::size_t y = x + 1; y < g.items.size(); ++y) {
          ++allPairs;
          truePairs += familyOf[g.items[x].id] == familyOf[g.items[y].id];
        }
      }
    }
    std::printf("precision of near groups: %lld of %lld pairs = %.2f %%\n", truePairs, allPairs,
                allPairs ? 100.0 * double(truePairs) / double(allPairs) : 0.0);

    // One million synthetic hashes: families of 3 within 4 bits, the rest random.
    std::mt19937_64 random(7);
    std::vector<AlbumMediaItem> many(1'000'000);
    HashById synthetic;
    synthetic.reserve(many.size());
    for (std::size_t i = 0; i < many.size(); ++i) {
      many[i].id = "s::" + std::to_string(i);
      many[i].albumId = "s";
      many[i].path = "/s/" + std::to_string(i);
      many[i].sizeBytes = 1000;
      const std::uint64_t bits =
          i % 10 < 7 ? random() : synthetic[many[i - i % 10].id].bits() ^ (std::uint64_t{1} << (random() % 64));
      synthetic[many[i].id] = PerceptualHash::fromBits(bits);
    }
    start = SteadyClock::now();
    const auto manyGroups = groupNearDuplicates(many, synthetic, nullptr);
    std::printf("grouping: 1,000,000 synthetic hashes in %.2f s (target <= 5 s), %zu groups\n", secondsSince(start),
                manyGroups.size());
  }

  // Peers on the same thumbnails, one core.
  {
    const std::size_t peerCount =
        peerFiles > 0 ? std::min<std::size_t>(std::size_t(peerFiles), thumbnailPaths.size()) : thumbnailPaths.size();
    const std::vector<std::string> some(thumbnailPaths.begin(), thumbnailPaths.begin() + std::ptrdiff_t(peerCount));
    std::vector<std::string> ours = {
        (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "lumarex-dupes").string(), "dhash"};
    ours.insert(ours.end(), some.begin(), some.end());
    std::vector<std::string> fid = {"findimagedupes"};
    fid.insert(fid.end(), some.begin(), some.end());
    std::vector<std::string> pil = {"/usr/bin/python3", LUMAREX_PIL_DHASH};
    pil.insert(pil.end(), some.begin(), some.end());
    std::printf("load %s\n", loadLine().c_str());
    const int count = static_cast<int>(some.size());
    const double mine = peerSeconds(ours, count);
    const double theirs = peerSeconds(fid, -1);
    const double script = peerSeconds(pil, count);
    std::printf("peers over %zu thumbnails, one core, median of 3 (whole processes):\n", some.size());
    std::printf("  lumarex-dupes dhash %.2f s\n", mine);
    std::printf("  findimagedupes      %.2f s  ratio %.1fx\n", theirs, theirs > 0 ? theirs / mine : 0.0);
    std::printf("  pil_dhash.py        %.2f s  ratio %.1fx\n", script, script > 0 ? script / mine : 0.0);
  }
  std::printf("load %s\n", loadLine().c_str());
  fs::remove_all(run);
  return 0;
}
