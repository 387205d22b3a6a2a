// The location indexer as a timed CLI: one folder of 10,000 generated small
// JPEGs with GPS positions (50 towns, a few hundred metres apart per copy)
// and 20 without, page cache warm for both sides, medians of 5, each in a
// child process kept to 1 core and then to all of them.
//   cold      a run over an empty location index: reading in the killable
//             worker, naming with the place list, the store writes
//   again     a second run over the same files (nothing to read)
// Side by side: exiftool -fast2 -n -GPSLatitude -GPSLongitude -r over the
// same folder as a whole process, under the same cores, and the ratio.
// The place list is the shipped one when the build tree has it, else one
// written here of about the same size.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "gazetteer/gazetteer_writer.hpp"
#include "repositories/media_location_repository.hpp"
#include "services/intelligence/media_location_indexer.hpp"
#include "services/intelligence/place_list.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/preferences/preferences_store.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;

constexpr int kWithPosition = 10'000;
constexpr int kWithout = 20;
constexpr int kTowns = 50;
constexpr int kRepeats = 5;

// Preferences that live as long as one run.
class RunPreferences final : public PreferencesStore {
 public:
  std::optional<PreferenceValue> get(const std::string& key) const override {
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }
  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
  }
  Task<bool> set(std::string key, PreferenceValue value) override {
    values_.insert_or_assign(std::move(key), std::move(value));
    co_return true;
  }
  Task<bool> setMany(std::vector<std::pair<std::string, PreferenceValue>> entries) override {
    for (auto& [key, value] : entries) values_.insert_or_assign(std::move(key), std::move(value));
    co_return true;
  }
  Task<bool> remove(std::string key) override {
    values_.erase(key);
    co_return true;
  }

 private:
  std::map<std::string, PreferenceValue> values_;
};

// Off the equator and the prime meridian: the point 0,0 is no position.
double townLatitude(int town) {
  return -40 + 80.0 * (town + 0.5) / kTowns;
}
double townLongitude(int town) {
  return -170 + 340.0 * ((town * 37) % kTowns + 0.5) / kTowns;
}

// About 150,000 places, like a list of the world's towns: the 50 towns the
// photographs were taken in and villages scattered around the globe.
std::string writtenPlaceList() {
  GazetteerWriterInput input;
  input.countries = {{"AA", "Country"}};
  input.regions = {{"Region", 0}};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> latitude(-60, 75), longitude(-180, 179.999);
  std::uint64_t id = 0;
  for (int town = 0; town < kTowns; ++town)
    input.places.push_back({++id, townLatitude(town), townLongitude(town), "Town " + std::to_string(town), 0, 120});
  for (int i = 0; i < 150'000; ++i)
    input.places.push_back({++id, latitude(random), longitude(random), "Village " + std::to_string(i), 0, 40});
  return writeGazetteer(input);
}

fs::path placeList(const fs::path& dir) {
  const char* assets = std::getenv("LUMAREX_ASSET_DIR");
  const fs::path shipped = PlaceList::inAssets(assets && *assets ? assets : LUMAREX_BUILD_ASSET_DIR);
  if (fs::exists(shipped)) return shipped;
  const fs::path written = dir / "places.bin";
  const std::string bytes = writtenPlaceList();
  std::FILE* file = std::fopen(written.c_str(), "wb");
  if (!file) return written;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return written;
}

bool makeFolder(const fs::path& dir, const fs::path& folder) {
  const fs::path plain = dir / "plain.jpg";
  if (!runQuiet({"convert", "-size", "32x24", "gradient:red-blue", "-strip", plain.string()})) return false;
  std::string args;
  for (int town = 0; town < kTowns; ++town) {
    const double lat = townLatitude(town), lon = townLongitude(town);
    args += "-GPSLatitude=" + std::to_string(std::abs(lat)) + "\n-GPSLatitudeRef=" + (lat < 0 ? "S" : "N") + "\n";
    args += "-GPSLongitude=" + std::to_string(std::abs(lon)) + "\n-GPSLongitudeRef=" + (lon < 0 ? "W" : "E") + "\n";
    args += "-o\n" + (dir / ("town" + std::to_string(town) + ".jpg")).string() + "\n" + plain.string() + "\n-execute\n";
  }
  const fs::path argsFile = dir / "args.txt";
  if (std::FILE* file = std::fopen(argsFile.c_str(), "wb")) {
    std::fwrite(args.data(), 1, args.size(), file);
    std::fclose(file);
  }
  if (!runQuiet({"exiftool", "-q", "-@", argsFile.string()})) return false;
  fs::create_directories(folder);
  for (int i = 0; i < kWithPosition; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
    fs::copy_file(dir / ("town" + std::to_string(i % kTowns) + ".jpg"), folder / name);
  }
  for (int i = 0; i < kWithout; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "plain_%02d.jpg", i);
    fs::copy_file(plain, folder / name);
  }
  return true;
}

std::vector<AlbumMediaItem> itemsOf(const fs::path& folder) {
  std::vector<AlbumMediaItem> items;
  for (const auto& entry : fs::directory_iterator(folder)) {
    AlbumMediaItem item;
    item.albumId = "bench";
    item.fileName = item.relativePath = entry.path().filename().string();
    item.id = "bench::" + item.fileName;
    item.path = entry.path().string();
    item.sizeBytes = static_cast<std::int64_t>(entry.file_size());
    items.push_back(std::move(item));
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return items;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

int runOn(const fs::path& folder, const fs::path& list, unsigned cores) {
  restrictToFirstCores(cores);
  KillableWorker worker(KillableWorker::locateHelper());
  if (!worker.helper()) {
    std::fprintf(stderr, "locations: lumarex-worker not found\n");
    return 1;
  }
  const auto items = itemsOf(folder);
  PlaceList places(list);
  if (!runUntilComplete(places.get())) {
    std::fprintf(stderr, "locations: the place list %s cannot be read\n", list.c_str());
    return 1;
  }
  // Page cache warm for both sides: every file read once.
  for (const auto& item : items) (void)readWholeFile(item.path);
  runQuiet({"exiftool", "-fast2", "-n", "-GPSLatitude", "-GPSLongitude", "-r", folder.string()});

  std::vector<double> cold, again, tool;
  MediaLocationIndexProgress firstRun;
  MediaLocationCounts counts;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    gchar* made = g_dir_make_tmp("lumarex-locations-support-XXXXXX", nullptr);
    const fs::path support = made;
    g_free(made);
    {
      AppInstanceLock lock;
      AppBoxOpener boxes(lock);
      boxes.rootAt(support);
      MediaLocationRepository store(boxes);
      auto preferences = std::make_shared<RunPreferences>();
      MediaLocationIndexer indexer(
          {.store = store,
           .placeList = places,
           .openPreferences = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return preferences; },
           .readChunk = killablePositionChunkJob(worker)});
      auto start = Clock::now();
      firstRun = runUntilComplete(indexer.index(items, {}, {}));
      cold.push_back(seconds(Clock::now() - start));
      start = Clock::now();
      runUntilComplete(indexer.index(items, {}, {}));
      again.push_back(seconds(Clock::now() - start));
      counts = runUntilComplete(store.counts());
    }
    fs::remove_all(support);

    const auto start = Clock::now();
    const bool ok = runQuiet({"exiftool", "-fast2", "-n", "-GPSLatitude", "-GPSLongitude", "-r", folder.string()});
    tool.push_back(ok ? seconds(Clock::now() - start) : NAN);
  }
  const double ours = median(cold);
  const double theirs = median(tool);
  std::printf("  %u core%s: cold %.0f files/s (%.2f s; target >= 1000 files/s)  again %.1f ms (target <= 200)\n", cores,
              cores == 1 ? "" : "s", items.size() / ours, ours, median(again) * 1000);
  std::printf("           exiftool -fast2 %.0f files/s (%.2f s)  ratio exiftool/ours %.1fx\n", items.size() / theirs,
              theirs, theirs / ours);
  std::printf("           run: %d of %d handled; store: %d examined, %d located, %d named\n", firstRun.done,
              firstRun.total, counts.examined, counts.located, counts.named);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The child: keep to the given number of cores, then measure.
  if (argc == 5 && std::string(argv[1]) == "--run") {
    return runOn(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])));
  }
  gchar* made = g_dir_make_tmp("lumarex-locations-XXXXXX", nullptr);
  if (!made) return 1;
  const fs::path dir = made;
  g_free(made);
  const fs::path folder = dir / "photos";
  if (!makeFolder(dir, folder)) {
    std::fprintf(stderr, "locations: needs ImageMagick and exiftool (make deps)\n");
    fs::remove_all(dir);
    return 1;
  }
  const fs::path list = placeList(dir);
  std::printf("locations: %d JPEGs with a position and %d without, warm cache, medians of %d; place list %s\n",
              kWithPosition, kWithout, kRepeats, list.c_str());
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int status = 0;
  for (unsigned cores : {1u, std::thread::hardware_concurrency()}) {
    std::string out;
    if (!runQuiet({self, "--run", folder.string(), list.string(), std::to_string(cores)}, &out)) status = 1;
    std::fputs(out.c_str(), stdout);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
