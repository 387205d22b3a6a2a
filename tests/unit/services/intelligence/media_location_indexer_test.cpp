// The location indexer over real boxes, a real place list written by the
// list writer, JPEGs made here with exiftool and the real killable worker.
#include "services/intelligence/media_location_indexer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/programs.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "gazetteer/gazetteer_writer.hpp"
#include "repositories/media_location_repository.hpp"
#include "services/intelligence/place_list.hpp"
#include "services/worker/killable_job_kinds.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using metadata::MediaCoordinates;
using Json = nlohmann::json;

// The signs matter: EXIF stores an unsigned number and a reference letter, so -33.8688 must be
// written as 33.8688 with S.
struct Spot {
  const char* file;
  double latitude;   // north positive
  double longitude;  // east positive
};

// Written with their references: N/E, S/E, N/W, and one at sea.
constexpr Spot kSpots[] = {
    {"paris.jpg", 48.8566, 2.3522}, {"sydney.jpg", -33.8688, 151.2093}, {"london.jpg", 51.5074, -0.1278},
    {"sea.jpg", 0.5, -30.0},        {"odd_name.jpg", 10.01, 10.01},
};

// Paris, London and Sydney; a place whose name is not UTF-8 near 10°N 10°E.
std::string placeListBytes() {
  // Regions name their country by index and places name their region by index, so Paris leads over
  // region 0 to country 0, France. Reordering the countries or regions without changing those
  // indexes gives the towns other names than the cases expect.
  GazetteerWriterInput input;
  input.countries = {{"FR", "France"}, {"GB", "United Kingdom"}, {"AU", "Australia"}};
  input.regions = {{"Île-de-France", 0}, {"England", 1}, {"New South Wales", 2}};
  input.places = {
      {1, 48.8566, 2.3522, "Paris", 0, 150},
      {2, 51.5074, -0.1278, "London", 1, 160},
      {3, -33.8688, 151.2093, "Sydney", 2, 150},
      {4, 10.0, 10.0, "\xff\xfe town", kGazetteerNoRegion, 40},
  };
  return writeGazetteer(input);
}

// A failure is both recorded, with the program's own error output, and returned, so that the
// caller can stop early. The ASSERT macros return without a value and would not compile in a
// function that returns bool.
bool run(std::vector<std::string> argv) {
  const auto result = programs::run({.argv = std::move(argv), .deadline = 60s});
  EXPECT_TRUE(result.succeeded()) << result.describe() << result.err;
  return result.succeeded();
}

// The photographs every case reads, made once: a plain JPEG, a copy with
// each position of kSpots (GPS as rationals, with their references), one cut
// short inside its EXIF block and one whose EXIF block points nowhere.
class Photos {
 public:
  // Runs convert once for the plain picture and exiftool once for the tagged copies. An early
  // return leaves made_ false, which SetUp of the fixture turns into a failure of the test instead
  // of cases run on absent files.
  Photos() {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/lumarex-indexer-photos-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    const fs::path plain = dir_ / "plain.jpg";
    // Stripping the metadata makes this the photograph without a position, and the clean source of
    // the tagged copies.
    if (!run({"convert", "-size", "8x8", "xc:gray", "-strip", plain.string()})) return;
    std::string args;
    for (const Spot& spot : kSpots) {
      // to_string writes six decimals: London's -0.1278 becomes 0.127800, and its sign is kept by
      // the W two lines on. expectAt allows a difference of 1e-6 to match.
      args += "-GPSLatitude=" + std::to_string(std::abs(spot.latitude)) + "\n";
      args += std::string("-GPSLatitudeRef=") + (spot.latitude < 0 ? "S" : "N") + "\n";
      args += "-GPSLongitude=" + std::to_string(std::abs(spot.longitude)) + "\n";
      args += std::string("-GPSLongitudeRef=") + (spot.longitude < 0 ? "W" : "E") + "\n";
      // With -o exiftool writes a new file and leaves the plain one as it is. -execute ends one
      // command, so a single process works through the whole list of spots.
      args += "-o\n" + (dir_ / spot.file).string() + "\n" + plain.string() + "\n-execute\n";
    }
    // An argument file holds one argument per line, so the paths need no quoting.
    files::writeAtomically(dir_ / "args.txt", args);
    if (!run({"exiftool", "-q", "-@", (dir_ / "args.txt").string()})) return;
    const std::string paris = files::readAll(dir_ / "paris.jpg");
    // Cut inside the EXIF block's first directory, before its GPS data.
    files::writeAtomically(dir_ / "truncated.jpg", paris.substr(0, paris.find("Exif") + 40));
    std::string hostile = "\xff\xd8\xff\xe1";
    // The explicit lengths keep the zero bytes. Without them std::string stops at the first one,
    // and "\x00\x10" would add nothing at all.
    hostile += std::string("\x00\x10", 2) + std::string("Exif\0\0", 6) + "II*" + std::string("\0\xf0\xff\xff\xff", 5);
    files::writeAtomically(dir_ / "hostile.jpg", hostile + std::string(64, '\0'));
    // Set last, once the damaged files are written too, so that true means the whole set is there.
    made_ = true;
  }
  ~Photos() { fs::remove_all(dir_); }

  bool made() const { return made_; }
  fs::path operator/(const std::string& file) const { return dir_ / file; }

 private:
  fs::path dir_;
  bool made_ = false;
};

// The real worker, except that a chunk holding `stallOn` runs a job that
// sleeps past any deadline, as a helper stuck on that file would, and that
// `mangle` may change the answer of a chunk of several files. Notes every
// job it is given.
class ScriptedWorker {
 public:
  // The lambda is no coroutine itself: it calls the member coroutine run, whose frame holds its
  // own this and arguments, so a task does not depend on the lambda object staying alive. The
  // ScriptedWorker must outlive the job, and stallOn and mangle are read at each call.
  PositionChunkJob job() {
    return [this](std::vector<std::string> paths, std::chrono::milliseconds deadline) {
      return run(std::move(paths), deadline);
    };
  }

  // Compared with the paths as the indexer hands them over, so a case sets it to an item's path
  // and not to its file name.
  std::string stallOn;
  // Left unset, answers pass through unchanged.
  std::function<void(Json&)> mangle;
  // The number of files and the deadline of each call, in call order. Cases use it to tell one
  // chunk read from a retry file by file.
  std::vector<std::pair<std::size_t, std::chrono::milliseconds>> jobs;

 private:
  Task<std::optional<Json>> run(std::vector<std::string> paths, std::chrono::milliseconds deadline) {
    // Noted before the job starts, so a job that hangs is counted as well.
    jobs.emplace_back(paths.size(), deadline);
    if (std::find(paths.begin(), paths.end(), stallOn) != paths.end()) {
      // Ten minutes of sleep against deadlines of about two seconds: the job is still asleep when
      // its deadline passes, and the real worker has to deal with it.
      co_return co_await worker_.run(std::string(killable_jobs::testSleep), {{"value", nullptr}, {"sleepMs", 600000}},
                                     deadline);
    }
    // Taken before the move below, after which the size of paths says nothing about the chunk.
    const std::size_t count = paths.size();
    auto answer = co_await killablePositionChunkJob(worker_)(std::move(paths), deadline);
    // Answers for a single file are left alone. The indexer's retry file by file therefore gets
    // true answers, and a case can check what it stores.
    if (answer && mangle && count > 1) mangle(*answer);
    co_return answer;
  }

  KillableWorker worker_{KillableWorker::locateHelper()};
};

// Gives each test its own folder with album, support and assets, and so its own empty store. The
// photographs are shared by the suite; tests copy them into their album before use.
class MediaLocationIndexerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { photos_ = new Photos(); }
  static void TearDownTestSuite() {
    delete photos_;
    photos_ = nullptr;
  }

  // A failed ASSERT here makes GoogleTest skip the test body, so the cases need not check for the
  // tools themselves.
  void SetUp() override {
    ASSERT_TRUE(photos_->made()) << "needs ImageMagick and exiftool";
    ASSERT_TRUE(KillableWorker::locateHelper()) << "lumarex-worker beside the tests";
    char pattern[] = "/tmp/lumarex-indexer-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    fs::create_directories(dir_ / "support");
    fs::create_directories(dir_ / "album");
    // The boxes must be rooted before anything opens one. The records then land in this test's
    // folder and cannot be seen by another test.
    boxes_.rootAt(dir_ / "support");
    placeList_ = std::make_unique<PlaceList>(PlaceList::inAssets(dir_ / "assets"));
    installPlaceList();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Also called in the middle of a test, to put the list back after it was removed.
  void installPlaceList() {
    fs::create_directories(PlaceList::inAssets(dir_ / "assets").parent_path());
    files::writeAtomically(PlaceList::inAssets(dir_ / "assets"), placeListBytes());
  }

  // A file of the album: a copy of a photograph, or what `make` puts there.
  AlbumMediaItem item(const std::string& name, AlbumMediaType type = AlbumMediaType::image) {
    const fs::path path = dir_ / "album" / name;
    AlbumMediaItem item;
    item.id = "al::" + name;
    item.albumId = "al";
    item.path = path.string();
    item.relativePath = item.fileName = name;
    item.type = type;
    std::error_code error;
    // A folder, a FIFO, a dangling link or a missing file gets size 0, as its size is never asked
    // for.
    const auto size = fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
    item.sizeBytes = static_cast<std::int64_t>(error ? 0 : size);
    return item;
  }
  // The copy comes first because item() reads the size from disk. copy_file fails on an existing
  // target, so the names within one test must differ.
  AlbumMediaItem copyOf(const std::string& photo, const std::string& name) {
    fs::copy_file(*photos_ / photo, dir_ / "album" / name);
    return item(name);
  }

  // Each call gives a new indexer over the same store and worker, so what an earlier one stored is
  // still there.
  MediaLocationIndexer indexer() {
    return MediaLocationIndexer({.store = store_,
                                 .placeList = *placeList_,
                                 .openPreferences = [this]() -> Task<std::shared_ptr<PreferencesStore>> {
                                   // preferences_ is looked at when the indexer opens the
                                   // preferences, not when it is made. A test can therefore take
                                   // them away and give them back between two runs of one indexer.
                                   if (!preferences_) throw std::runtime_error("no preferences file");
                                   co_return preferences_;
                                 },
                                 .readChunk = worker_.job()});
  }

  struct Run {
    MediaLocationIndexProgress result;
    std::vector<MediaLocationIndexProgress> progress;
  };
  Run index(
      MediaLocationIndexer& indexer, const std::vector<AlbumMediaItem>& items,
      std::function<bool()> isCancelled = [] { return false; }) {
    Run run;
    // The callback writes into the local run by reference, which holds because the task is run to
    // its end before this method returns.
    run.result = runUntilComplete(indexer.index(items, std::move(isCancelled),
                                                [&run](MediaLocationIndexProgress p) { run.progress.push_back(p); }));
    return run;
  }

  // The stored record of an item; none when nothing is stored.
  std::optional<MediaLocation> stored(const AlbumMediaItem& item) {
    const auto records = runUntilComplete(store_.readAll({item}));
    const auto found = records.find(MediaLocationRepository::keyFor(item));
    // No record and an empty MediaLocation are different answers: the first leaves the file to be
    // read by a later run, the second is a negative and keeps it from being read again.
    if (found == records.end()) return std::nullopt;
    return found->second;
  }
  // Counts the box itself, so records whose key belongs to no item of the test are included.
  std::size_t storedCount() { return runUntilComplete(boxes_.open("media_geolocation"))->size(); }

  static Photos* photos_;
  fs::path dir_;
  AppInstanceLock lock_;
  // Members are built in the order they are declared: the boxes take the lock and the store takes
  // the boxes, so these three must stay in this order.
  AppBoxOpener boxes_{lock_};
  MediaLocationRepository store_{boxes_};
  std::unique_ptr<PlaceList> placeList_;
  // Set to null, it stands for preferences that cannot be opened.
  std::shared_ptr<testing::MemoryPreferencesStore> preferences_ = std::make_shared<testing::MemoryPreferencesStore>();
  ScriptedWorker worker_;
};

Photos* MediaLocationIndexerTest::photos_ = nullptr;

// The ASSERTs guard the dereferences below them, but they leave just this function; the calling
// test goes on. Passing nullopt as the town demands a record without a place.
void expectAt(const std::optional<MediaLocation>& record, double latitude, double longitude,
              std::optional<std::string> town) {
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(record->coordinates.has_value());
  EXPECT_NEAR(record->coordinates->latitude, latitude, 1e-6);
  EXPECT_NEAR(record->coordinates->longitude, longitude, 1e-6);
  EXPECT_EQ(record->place ? std::optional(record->place->town) : std::nullopt, town);
}

// parsePair judges the form and not the range: 91 is taken although latitudes end at 90, while a
// space after the comma, a missing half or a third number gives no pair.
TEST_F(MediaLocationIndexerTest, PairsAreTwoDecimalNumbers) {
  struct Row {
    const char* text;
    std::optional<MediaCoordinates> pair;
  };
  const Row rows[] = {
      {"48.8566,2.3522", MediaCoordinates{48.8566, 2.3522}},
      {"-33.8688,-0.1278", MediaCoordinates{-33.8688, -0.1278}},
      {"1e1,0", MediaCoordinates{10, 0}},
      {"91,0", MediaCoordinates{91, 0}},
      {"48.8566", std::nullopt},
      {"1,2,3", std::nullopt},
      {",2", std::nullopt},
      {"1,", std::nullopt},
      {"a,2", std::nullopt},
      {"1, 2", std::nullopt},
      {"!", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(MediaLocationIndexer::parsePair(row.text), row.pair) << row.text;
}

// What each kind of file leaves in the store, and what the next run takes up
// again: positions in both references are named; one at sea is kept without a
// place; a file without position, a truncated or hostile EXIF block is a
// negative; a folder named like a photo, a dangling link and a FIFO cannot be
// read and are left for the next run; a video is never read.
TEST_F(MediaLocationIndexerTest, EachKindOfFileIsReadOnceOrLeftForTheNextRun) {
  std::vector<AlbumMediaItem> items;
  for (const char* photo :
       {"paris.jpg", "sydney.jpg", "london.jpg", "sea.jpg", "plain.jpg", "truncated.jpg", "hostile.jpg"})
    items.push_back(copyOf(photo, photo));
  fs::create_directory(dir_ / "album" / "x.jpg");
  fs::create_symlink(dir_ / "album" / "missing.jpg", dir_ / "album" / "gone.jpg");
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. The
  // single job checked below shows that the pipe did not cost the chunk its answer.
  ASSERT_EQ(::mkfifo((dir_ / "album" / "pipe.jpg").c_str(), 0600), 0);
  files::writeAtomically(dir_ / "album" / "clip.mp4", "not read");
  for (const char* odd : {"x.jpg", "gone.jpg", "pipe.jpg"}) items.push_back(item(odd));
  items.push_back(item("clip.mp4", AlbumMediaType::video));

  // The this-> is needed: the new variable already hides the method of the same name within its
  // own initialiser.
  MediaLocationIndexer indexer = this->indexer();
  const Run first = index(indexer, items);
  // Eleven items less the video: seven photographs and three that cannot be read. The unread ones
  // still count as done, so a run reaches its total.
  EXPECT_EQ(first.result, (MediaLocationIndexProgress{10, 10}));
  EXPECT_EQ(first.progress, (std::vector<MediaLocationIndexProgress>{{10, 10}}));
  expectAt(stored(items[0]), 48.8566, 2.3522, "Paris");
  expectAt(stored(items[1]), -33.8688, 151.2093, "Sydney");
  expectAt(stored(items[2]), 51.5074, -0.1278, "London");
  expectAt(stored(items[3]), 0.5, -30, std::nullopt);
  for (std::size_t negative : {4, 5, 6}) EXPECT_EQ(stored(items[negative]), MediaLocation{}) << items[negative].path;
  for (std::size_t unread : {7, 8, 9, 10}) EXPECT_EQ(stored(items[unread]), std::nullopt) << items[unread].path;
  // Four positions and three negatives.
  EXPECT_EQ(storedCount(), 7u);
  EXPECT_EQ(stored(items[0])->place, (MediaPlaceName{"Paris", "Île-de-France", "FR", "France"}));
  EXPECT_EQ(worker_.jobs.size(), 1u) << "one helper for the chunk";

  // Again: the unreadable three and the unnamed position at sea.
  const Run second = index(indexer, items);
  EXPECT_EQ(second.result, (MediaLocationIndexProgress{4, 4}));
  EXPECT_EQ(storedCount(), 7u);
}

// The chunk of three stalls on its middle file and gives no answer, then stuck.jpg stalls once
// more on its own. The test so waits out two deadlines, 2150 ms and 2050 ms.
TEST_F(MediaLocationIndexerTest, AChunkWhoseHelperHangsIsReadFileByFile) {
  const std::vector<AlbumMediaItem> items{copyOf("paris.jpg", "a.jpg"), copyOf("paris.jpg", "stuck.jpg"),
                                          copyOf("london.jpg", "c.jpg")};
  worker_.stallOn = items[1].path;
  MediaLocationIndexer indexer = this->indexer();
  const Run run = index(indexer, items);
  EXPECT_EQ(run.result, (MediaLocationIndexProgress{3, 3}));
  // The chunk's deadline (2 s and 50 ms per file), then each file alone.
  EXPECT_EQ(worker_.jobs, (std::vector<std::pair<std::size_t, std::chrono::milliseconds>>{
                              {3, 2150ms}, {1, 2050ms}, {1, 2050ms}, {1, 2050ms}}));
  expectAt(stored(items[0]), 48.8566, 2.3522, "Paris");
  EXPECT_EQ(stored(items[1]), MediaLocation{}) << "stored as a negative, never tried again";
  expectAt(stored(items[2]), 51.5074, -0.1278, "London");
  // Nothing is left to do: two records are named and the third is a negative.
  EXPECT_EQ(index(indexer, items).result, (MediaLocationIndexProgress{0, 0}));
}

// An answer that does not fit the chunk is no answer: each file is read
// alone, never an entry past the answer's end.
TEST_F(MediaLocationIndexerTest, AnAnswerThatDoesNotFitTheChunkIsReadFileByFile) {
  struct Row {
    const char* name;
    std::function<void(Json&)> mangle;
  };
  // Two files call for a list of two texts. The rows answer with one entry, with three, with a
  // number in place of a text, and with an object.
  const Row rows[] = {
      {"one short", [](Json& answer) { answer.erase(answer.size() - 1); }},
      {"one more", [](Json& answer) { answer.push_back("1,2"); }},
      {"a number among the texts", [](Json& answer) { answer[0] = 48.5; }},
      {"not a list",
       [](Json& answer) {
         answer = Json::object({{"0", "1,2"}});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one fixture, so the store and the noted jobs are emptied before each.
    runUntilComplete(store_.clear());
    worker_.jobs.clear();
    worker_.mangle = row.mangle;
    // The row's name is part of the file names because copyOf refuses a name already in the album.
    const std::vector<AlbumMediaItem> items{copyOf("sydney.jpg", std::string(row.name) + " 1.jpg"),
                                            copyOf("plain.jpg", std::string(row.name) + " 2.jpg")};
    MediaLocationIndexer indexer = this->indexer();
    EXPECT_EQ(index(indexer, items).result, (MediaLocationIndexProgress{2, 2}));
    // One job for the two files together, then one for each of them.
    EXPECT_EQ(worker_.jobs.size(), 3u);
    expectAt(stored(items[0]), -33.8688, 151.2093, "Sydney");
    EXPECT_EQ(stored(items[1]), MediaLocation{});
  }
}

TEST_F(MediaLocationIndexerTest, AStopBeforeTheSecondChunkKeepsTheFirstAndTheNextRunFinishes) {
  std::vector<AlbumMediaItem> items;
  for (int i = 0; i < 450; ++i) items.push_back(copyOf("paris.jpg", "p" + std::to_string(i) + ".jpg"));
  MediaLocationIndexer indexer = this->indexer();
  int asked = 0;
  // The question is asked before each chunk: the first time asked becomes 1 and the run goes on,
  // the second time it is 2 and the run stops with one chunk of 200 stored.
  const Run stopped = index(indexer, items, [&asked] { return ++asked > 1; });
  EXPECT_EQ(stopped.result, (MediaLocationIndexProgress{200, 450}));
  EXPECT_EQ(stopped.progress, (std::vector<MediaLocationIndexProgress>{{200, 450}}));
  EXPECT_EQ(storedCount(), 200u);

  const Run rest = index(indexer, items);
  EXPECT_EQ(rest.result, (MediaLocationIndexProgress{250, 250}));
  // The 200 stored files are no longer part of the total. The remaining 250 make a chunk of 200
  // and one of 50, with a report after each.
  EXPECT_EQ(rest.progress, (std::vector<MediaLocationIndexProgress>{{200, 250}, {250, 250}}));
  EXPECT_EQ(storedCount(), 450u);
  expectAt(stored(items[449]), 48.8566, 2.3522, "Paris");
}

TEST_F(MediaLocationIndexerTest, StoredPositionsAreNamedBeforeNewFilesAreRead) {
  std::vector<AlbumMediaItem> items;
  std::map<std::string, MediaLocation> unnamed;
  for (const char* town : {"paris", "london", "sydney"}) {
    // These items have no file behind them, so their names can come from nothing but the stored
    // positions.
    items.push_back(item(std::string("stored-") + town + ".jpg"));
    // Set before the keys are made below, so the records are written and looked up for the same
    // state of the item.
    items.back().sizeBytes = 1;
  }
  unnamed[MediaLocationRepository::keyFor(items[0])] = MediaLocation{MediaCoordinates{48.85, 2.35}, std::nullopt};
  unnamed[MediaLocationRepository::keyFor(items[1])] = MediaLocation{MediaCoordinates{51.5, -0.12}, std::nullopt};
  unnamed[MediaLocationRepository::keyFor(items[2])] = MediaLocation{MediaCoordinates{-33.87, 151.2}, std::nullopt};
  runUntilComplete(store_.writeAll(unnamed));
  for (int i = 0; i < 5; ++i) items.push_back(copyOf("plain.jpg", "new" + std::to_string(i) + ".jpg"));

  MediaLocationIndexer indexer = this->indexer();
  const Run run = index(indexer, items);
  // Naming the three stored positions is reported as a step of its own, before the five new files
  // bring the count to 8.
  EXPECT_EQ(run.progress, (std::vector<MediaLocationIndexProgress>{{3, 8}, {8, 8}}));
  expectAt(stored(items[0]), 48.85, 2.35, "Paris");
  expectAt(stored(items[1]), 51.5, -0.12, "London");
  expectAt(stored(items[2]), -33.87, 151.2, "Sydney");
  EXPECT_EQ(stored(items[7]), MediaLocation{});
}

TEST_F(MediaLocationIndexerTest, WithoutThePlaceListPositionsAreStoredAndNamedOnceItIsThere) {
  fs::remove(PlaceList::inAssets(dir_ / "assets"));
  const std::vector<AlbumMediaItem> items{copyOf("paris.jpg", "paris.jpg"), copyOf("london.jpg", "london.jpg")};
  MediaLocationIndexer indexer = this->indexer();
  testing::LogCapture log;
  EXPECT_EQ(index(indexer, items).result, (MediaLocationIndexProgress{2, 2}));
  EXPECT_TRUE(log.contains("Place list not loaded"));
  expectAt(stored(items[0]), 48.8566, 2.3522, std::nullopt);
  // The raw text is checked as well as the decoded record, to see that no trace of a place was
  // written with the position.
  const auto text = runUntilComplete(boxes_.open("media_geolocation"))->get(MediaLocationRepository::keyFor(items[0]));
  ASSERT_TRUE(text && text->getIf<std::string>());
  EXPECT_EQ(text->getIf<std::string>()->find("\"p\""), std::string::npos);

  // The same indexer reads the list once it is there.
  installPlaceList();
  const Run named = index(indexer, items);
  EXPECT_EQ(named.result, (MediaLocationIndexProgress{2, 2}));
  EXPECT_EQ(worker_.jobs.size(), 1u) << "naming reads no file";
  expectAt(stored(items[0]), 48.8566, 2.3522, "Paris");
  expectAt(stored(items[1]), 51.5074, -0.1278, "London");
}

// Both copies of odd_name.jpg lie 0.01 degrees from the place with the unreadable name. The run
// still counts them as done and goes on to name Paris.
TEST_F(MediaLocationIndexerTest, APlaceNameThatIsNotTextLeavesThePositionUnnamedAndIsToldOnce) {
  const std::vector<AlbumMediaItem> items{copyOf("odd_name.jpg", "a.jpg"), copyOf("odd_name.jpg", "b.jpg"),
                                          copyOf("paris.jpg", "c.jpg")};
  MediaLocationIndexer indexer = this->indexer();
  testing::LogCapture log;
  EXPECT_EQ(index(indexer, items).result, (MediaLocationIndexProgress{3, 3}));
  expectAt(stored(items[0]), 10.01, 10.01, std::nullopt);
  expectAt(stored(items[1]), 10.01, 10.01, std::nullopt);
  expectAt(stored(items[2]), 48.8566, 2.3522, "Paris");
  EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                          [](const std::string& line) { return line.find("Place left unnamed") != std::string::npos; }),
            1);
}

TEST_F(MediaLocationIndexerTest, VideosOnlyGiveNothingToDoAndLoadNothing) {
  // With the list gone, an attempt to load it would leave a line in the log. The missing line at
  // the end is what shows that no attempt was made.
  fs::remove(PlaceList::inAssets(dir_ / "assets"));
  files::writeAtomically(dir_ / "album" / "a.mp4", "video");
  MediaLocationIndexer indexer = this->indexer();
  testing::LogCapture log;
  const Run run = index(indexer, {item("a.mp4", AlbumMediaType::video), item("b.mov", AlbumMediaType::video)});
  EXPECT_EQ(run.result, (MediaLocationIndexProgress{0, 0}));
  EXPECT_EQ(run.progress, (std::vector<MediaLocationIndexProgress>{{0, 0}}));
  EXPECT_TRUE(worker_.jobs.empty());
  EXPECT_FALSE(log.contains("Place list not loaded"));
}

// Earlier versions stored negatives for files they could not read; the
// first run forgets them once, and only once it could note that it did.
TEST_F(MediaLocationIndexerTest, StoredNegativesAreForgottenOnce) {
  const AlbumMediaItem paris = copyOf("paris.jpg", "paris.jpg");
  auto geo = runUntilComplete(boxes_.open("media_geolocation"));
  // Put straight into the box and not through the repository, so the test decides the exact text
  // that is stored.
  runUntilComplete(geo->put(MediaLocationRepository::keyFor(paris), BoxValue("")));
  // A record with a position, for a file outside the album. It has to survive the repair, which is
  // why the count below is 2.
  runUntilComplete(geo->put(std::string("/elsewhere/b.jpg|5"), BoxValue(R"({"v":1,"lat":1,"lon":2})")));

  // Without the preferences the repair waits for a later run.
  auto preferences = std::exchange(preferences_, nullptr);
  MediaLocationIndexer indexer = this->indexer();
  EXPECT_EQ(index(indexer, {paris}).result, (MediaLocationIndexProgress{0, 0}));
  EXPECT_EQ(stored(paris), MediaLocation{});

  preferences_ = preferences;
  // The same indexer tries the repair again once the preferences open: the negative goes, and the
  // photograph is read in the same run.
  EXPECT_EQ(index(indexer, {paris}).result, (MediaLocationIndexProgress{1, 1}));
  expectAt(stored(paris), 48.8566, 2.3522, "Paris");
  EXPECT_EQ(preferences_->getBool("media_location.negativesRepaired"), true);
  EXPECT_EQ(storedCount(), 2u);

  runUntilComplete(geo->put(std::string("/elsewhere/c.jpg|5"), BoxValue(R"({"v":1})")));
  index(indexer, {paris});
  EXPECT_EQ(storedCount(), 3u) << "a negative of today stays";
}

// The developer tool runs the same indexer over a folder listed as an album,
// with boxes in a support folder of its choosing.
TEST_F(MediaLocationIndexerTest, ThePlacesToolIndexesAFolderHoldingAFifo) {
  for (const char* photo : {"paris.jpg", "london.jpg", "plain.jpg"}) copyOf(photo, photo);
  ASSERT_EQ(::mkfifo((dir_ / "album" / "pipe.jpg").c_str(), 0600), 0);
  ::setenv("LUMAREX_ASSET_DIR", (dir_ / "assets").c_str(), 1);
  // The tool is a process of its own and finds the place list through the inherited environment
  // variable. Its support folder is not the fixture's, but it is the same for both calls, so the
  // second meets the boxes of the first.
  const auto tool = [&] {
    return programs::run({.argv = {LUMAREX_PLACES_TOOL, "index", (dir_ / "album").string(), "--support",
                                   (dir_ / "tool-support").string()},
                          .deadline = 60s});
  };
  // Both calls finish and the variable is unset before the first ASSERT, which could otherwise
  // return and leave it set for later tests.
  const auto first = tool();
  const auto second = tool();
  ::unsetenv("LUMAREX_ASSET_DIR");
  ASSERT_TRUE(first.succeeded()) << first.describe() << first.err;
  const Json answer = Json::parse(first.out);
  EXPECT_EQ(answer["total"], answer["done"]);
  // The two located photographs and the plain one. The FIFO is in the folder but not in this
  // count.
  EXPECT_EQ(answer["examined"], 3);
  EXPECT_EQ(answer["located"], 2);
  EXPECT_EQ(answer["named"], 2);
  EXPECT_TRUE(answer["seconds"].is_number());
  ASSERT_TRUE(second.succeeded()) << second.describe() << second.err;
  EXPECT_EQ(Json::parse(second.out)["examined"], 3) << "the same boxes";

  const auto missing = programs::run({.argv = {LUMAREX_PLACES_TOOL, "index", (dir_ / "none").string()}});
  EXPECT_EQ(missing.exitCode, 2);
}

}  // namespace
}  // namespace lumarex
