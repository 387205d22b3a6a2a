/*
 * Checks the hashing of thumbnails at three levels: one file directly, a batch through the worker
 * process, and a single media path. The tests make pictures with ImageMagick, tell the fake cache
 * which thumbnail belongs to which media path, and run the source's tasks to completion. What
 * matters throughout is the split between a failure that may pass, which is flagged or thrown as
 * transient, and a final one, which gives no hash. A separate Python program hashes the same
 * pictures to confirm the values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/programs.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "services/intelligence/perceptual_hash_source_io.hpp"
#include "services/intelligence/thumbnail_hash_file.hpp"
#include "services/worker/killable_worker.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Thumbnails made by ImageMagick in a folder of the test's own; the real
// `lumarex-worker` hashes the batches.
class PerceptualHashSourceTest : public ::testing::Test {
 public:
  // Runs once for each test suite, so the parameterised suite derived from this class gets a
  // folder of its own.
  static void SetUpTestSuite() {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/lumarex-dhash-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Static and public so that the make functions of the file cases, which have no fixture object,
  // can reach it.
  static inline fs::path dir_;

  // `convert` with these arguments, writing `name` in the folder.
  static fs::path magick(const std::string& name, std::vector<std::string> arguments) {
    const auto out = dir_ / name;
    // A file already made is reused whatever the arguments, so within one suite a name must stand
    // for one picture.
    if (fs::exists(out)) return out;
    arguments.insert(arguments.begin(), "convert");
    arguments.push_back(out.string());
    const auto result = programs::run({.argv = arguments, .deadline = std::chrono::seconds(60)});
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning
    // a path can't do.
    EXPECT_TRUE(result.succeeded()) << result.describe() << result.err;
    return out;
  }
  static fs::path writeBytes(const std::string& name, const std::string& bytes) {
    const auto out = dir_ / name;
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed
    // before the path is returned.
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
  }
  static std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 protected:
  // The thumbnail of a media path is the file itself.
  void thumbnailIsTheFile(const fs::path& path) { cache_.answerThumbnail(path.string(), path.string()); }

  testing::FakeThumbnailCache cache_;
  KillableWorker worker_{fs::path(LUMAREX_WORKER_PATH)};
  // Built from the cache and the worker, so it has to be declared after both.
  PerceptualHashSource source_{cache_, worker_};
};

struct FileCase {
  const char* name;
  // Makes the file in the folder; returns its path.
  std::function<fs::path()> make;
  // The hex digits, or null when there is no hash, then whether a later try might succeed.
  ThumbnailHash hash;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of FileCase; failures
// then show the case's name instead of raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class ThumbnailFileHash : public PerceptualHashSourceTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ThumbnailFileHash, GivesTheHashOrWhyNot) {
  // The file is made here, inside the test, because the parameters are built before SetUpTestSuite
  // has set dir_.
  EXPECT_EQ(hashThumbnailFile(GetParam().make().string()), GetParam().hash);
}

// A bit is set where brightness falls from left to right: equal or rising neighbours give zeros,
// falling ones give ones. Content that can't be decoded is final, while a path with no regular
// file behind it may be tried again.
INSTANTIATE_TEST_SUITE_P(
    Files, ThumbnailFileHash,
    ::testing::Values(
        FileCase{"UniformGrey",
                 [] {
                   return PerceptualHashSourceTest::magick("grey.jpg", {"-size", "320x240", "xc:gray37"});
                 },
                 {"0000000000000000", false}},
        FileCase{"BrighteningToTheRight",
                 [] {
                   // The gradient runs from black at the top to white at the bottom; a quarter
                   // turn to the left puts black on the left and makes the picture 320x240.
                   return PerceptualHashSourceTest::magick(
                       "brighter.jpg", {"-size", "240x320", "gradient:black-white", "-rotate", "-90"});
                 },
                 {"0000000000000000", false}},
        FileCase{"DarkeningToTheRight",
                 [] {
                   // Turned the other way, white is on the left, so each of the 64 comparisons
                   // falls and sets its bit.
                   return PerceptualHashSourceTest::magick(
                       "darker.jpg", {"-size", "240x320", "gradient:black-white", "-rotate", "90"});
                 },
                 {"ffffffffffffffff", false}},
        FileCase{"CutShort",
                 [] {
                   const auto whole = PerceptualHashSourceTest::magick("whole.jpg", {"-size", "320x240", "plasma:"});
                   const auto bytes = PerceptualHashSourceTest::readBytes(whole);
                   // The header survives in the first half, so this file starts as a proper JPEG
                   // and fails later than the empty one does.
                   return PerceptualHashSourceTest::writeBytes("cut.jpg", bytes.substr(0, bytes.size() / 2));
                 },
                 {std::nullopt, false}},
        FileCase{"NotAJpeg",
                 [] {
                   return PerceptualHashSourceTest::magick("picture.png", {"-size", "32x24", "xc:red"});
                 },
                 {std::nullopt, false}},
        FileCase{"Empty", [] { return PerceptualHashSourceTest::writeBytes("empty.jpg", ""); }, {std::nullopt, false}},
        FileCase{"Missing", [] { return PerceptualHashSourceTest::dir_ / "missing.jpg"; }, {std::nullopt, true}},
        FileCase{"Fifo",
                 [] {
                   const auto fifo = PerceptualHashSourceTest::dir_ / "pipe.jpg";
                   // Opening a FIFO for reading normally blocks until a writer comes, and none
                   // does here, so code that waited would hang the test.
                   if (!fs::exists(fifo)) ::mkfifo(fifo.c_str(), 0600);
                   return fifo;
                 },
                 {std::nullopt, true}}));

TEST_F(PerceptualHashSourceTest, MatchesAnIndependentHashOfFiftyThumbnails) {
  // Colour and grey, 4:2:0 and 4:4:4, the five thumbnail sides, odd shapes;
  // one ImageMagick run writes them all.
  const std::vector<std::string> sizes = {"128x96", "200x150", "320x240", "480x360", "640x480", "333x211", "97x130"};
  std::vector<std::string> paths;
  std::vector<std::string> arguments = {"convert"};
  for (int i = 0; i < 50; ++i) {
    paths.push_back((dir_ / ("plasma-" + std::to_string(i) + ".jpg")).string());
    // The fixed seeds make the plasma repeatable. The remainders of i mix the traits: i = 7 gives
    // 128x96, fractal, 2x2 sampling and quality 55 + 3 * 10 = 85.
    arguments.insert(arguments.end(), {"-seed", std::to_string(1000 + i), "-size", sizes[i % sizes.size()],
                                       i % 2 ? "plasma:fractal" : "plasma:"});
    if (i % 5 == 0) arguments.insert(arguments.end(), {"-colorspace", "Gray"});
    arguments.insert(arguments.end(), {"-sampling-factor", i % 3 ? "2x2" : "1x1", "-quality",
                                       std::to_string(55 + i % 4 * 10), "-write", paths.back()});
    // Drops the picture just written so that the next one starts alone. The last one stays,
    // because convert needs an image to hand to the closing null: output.
    if (i < 49) arguments.push_back("+delete");
    thumbnailIsTheFile(paths.back());
  }
  arguments.push_back("null:");
  const auto made = programs::run({.argv = arguments, .deadline = std::chrono::seconds(120)});
  ASSERT_TRUE(made.succeeded()) << made.describe() << made.err;
  std::vector<std::string> argv = {"/usr/bin/python3", LUMAREX_PIL_DHASH};
  // The script gets the paths in the same order as the batch, and its output is matched to them by
  // line.
  argv.insert(argv.end(), paths.begin(), paths.end());
  const auto pil = programs::run({.argv = argv, .deadline = std::chrono::seconds(120)});
  ASSERT_TRUE(pil.succeeded()) << pil.describe() << pil.err;
  std::istringstream lines(pil.out);

  const auto outcomes = runUntilComplete(source_.hashBatchFromThumbnails(paths));
  ASSERT_EQ(outcomes.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string expected;
    std::getline(lines, expected);
    ASSERT_FALSE(outcomes[i].transient) << paths[i];
    // Stops the test before the next line would read an empty optional.
    ASSERT_TRUE(outcomes[i].hash) << paths[i];
    EXPECT_EQ(outcomes[i].hash->toHex(), expected) << paths[i];
  }
}

TEST_F(PerceptualHashSourceTest, ABatchSaysForEachFileWhetherToTryAgain) {
  const auto good = magick("batch-good.jpg", {"-seed", "7", "-size", "320x240", "plasma:"});
  const auto whole = readBytes(good);
  const auto cut = writeBytes("batch-cut.jpg", whole.substr(0, whole.size() / 3));
  thumbnailIsTheFile(good);
  thumbnailIsTheFile(cut);
  cache_.answerThumbnail("/media/gone.jpg", (dir_ / "gone-thumbnail.jpg").string());
  cache_.answerThumbnail("/media/none.mov", std::nullopt);
  cache_.failHashing("/media/failing.jpg", "thumbnail job failed");

  // Hashed in this process, so the comparison also shows that the worker's route gives the same
  // value for the same file.
  const auto expectedHash = PerceptualHash::parse(*hashThumbnailFile(good.string()).hex);
  const auto outcomes = runUntilComplete(source_.hashBatchFromThumbnails(
      {good.string(), "/media/gone.jpg", "/media/none.mov", "/media/failing.jpg", cut.string()}));
  // Results stand at the position of their path. A thumbnail path without a file and a failed
  // thumbnail job are transient; no thumbnail, or a damaged one, is final.
  EXPECT_EQ(outcomes, (std::vector<PerceptualHashOutcome>{{false, expectedHash},
                                                          {true, std::nullopt},
                                                          {false, std::nullopt},
                                                          {true, std::nullopt},
                                                          {false, std::nullopt}}));
  // Every file's thumbnail was asked for, one after another.
  EXPECT_EQ(cache_.hashingRequests.size(), 5u);

  // A helper that cannot run makes each file it had transient; the files
  // without a thumbnail stay failed for good.
  KillableWorker missing{fs::path(dir_ / "no-such-helper")};
  PerceptualHashSource broken{cache_, missing};
  EXPECT_EQ(runUntilComplete(broken.hashBatchFromThumbnails({good.string(), "/media/none.mov"})),
            (std::vector<PerceptualHashOutcome>{{true, std::nullopt}, {false, std::nullopt}}));
  // An empty batch succeeds even with this helper, so it doesn't depend on one being started.
  EXPECT_TRUE(runUntilComplete(broken.hashBatchFromThumbnails({})).empty());
}

// With one file there is no outcome record to carry the transient flag, so the three results are
// told apart by a hash, a null, or a TransientHashFailure whose cause is the text of the failure.
TEST_F(PerceptualHashSourceTest, OneFileRaisesOnlyWhatMayPass) {
  const auto good = magick("single.jpg", {"-seed", "9", "-size", "200x150", "plasma:"});
  thumbnailIsTheFile(good);
  cache_.answerThumbnail("/media/gone.jpg", (dir_ / "gone-thumbnail.jpg").string());
  cache_.answerThumbnail("/media/none.mov", std::nullopt);
  cache_.failHashing("/media/failing.jpg", "disk full");

  EXPECT_EQ(runUntilComplete(source_.hashFromThumbnail(good.string()))->toHex(), *hashThumbnailFile(good.string()).hex);
  EXPECT_EQ(runUntilComplete(source_.hashFromThumbnail("/media/none.mov")), std::nullopt);
  try {
    runUntilComplete(source_.hashFromThumbnail("/media/gone.jpg"));
    // Reached when nothing was thrown; it records the failure and lets the rest of the test go on.
    ADD_FAILURE() << "a missing thumbnail file may come back";
  } catch (const TransientHashFailure& failure) {
    EXPECT_EQ(failure.cause(), "thumbnail unreadable");
  }
  try {
    runUntilComplete(source_.hashFromThumbnail("/media/failing.jpg"));
    ADD_FAILURE() << "a failed thumbnail job may pass";
  } catch (const TransientHashFailure& failure) {
    EXPECT_EQ(failure.cause(), "disk full");
    EXPECT_STREQ(failure.what(), "TransientHashFailure(disk full)");
  }
}

}  // namespace
}  // namespace lumarex
