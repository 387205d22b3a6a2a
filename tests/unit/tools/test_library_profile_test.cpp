// The intelligence test library: its truth file agrees with the files it
// wrote, as the app's own reader sees them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/programs.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The generator takes this moment as its present, so the dates the tests expect don't move with
// the real clock.
constexpr const char* kNow = "2026-03-14T10:00";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The script is the program and the arguments follow it. A failed run comes back as a result, not
// as a test failure, because the refusal tests expect one.
programs::Result generate(const std::vector<std::string>& arguments) {
  programs::Run run{.argv = {LUMAREX_TEST_LIBRARY_SCRIPT}, .deadline = std::chrono::minutes(2)};
  run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
  return programs::run(run);
}

// Owns one uniquely named folder and removes it with all its contents at the end of its life.
// Copying is ruled out, since the first copy to go would delete the folder the other still uses.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "test-library-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer and
    // not a literal.
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One library for the whole suite: making it takes seconds.
class IntelligenceLibrary : public ::testing::Test {
 protected:
  // The time zone is set before the generator runs and stays in force until the suite ends, so
  // writing and reading the library happen under the same zone. The scratch folder must exist
  // before library() is called.
  static void SetUpTestSuite() {
    zone_ = new testing::ScopedTimeZone("Europe/Berlin");
    scratch_ = new ScratchFolder();
    // The fixed seed and moment make the library repeatable, which the exact counts further down
    // rely on.
    const auto made =
        generate({"--profile", "intelligence", "--small", "--seed", "7", "--now", kNow, library().string()});
    ASSERT_TRUE(made.succeeded()) << made.describe() << made.err;
    // The truth file lies beside the library folder, as "library.truth.json", so it doesn't count
    // as an album or file when the tests walk the library.
    truth_ = new json(json::parse(readAll(library().string() + ".truth.json")));
  }
  // Deletes in the reverse order of creation. Pointers that were never set are still null, and
  // deleting those does nothing.
  static void TearDownTestSuite() {
    delete truth_;
    delete scratch_;
    delete zone_;
  }
  static fs::path library() { return scratch_->path() / "library"; }
  static const json& truth() { return *truth_; }

  // Runs the media tool on one library file and parses what it prints. A failed run is recorded
  // with ADD_FAILURE, as ASSERT macros can't be used in a function that returns a value, and the
  // caller gets a null document.
  static json meta(const std::string& id) {
    const auto read = programs::run({.argv = {LUMAREX_MEDIA_TOOL, "meta", (library() / id).string()}});
    if (!read.succeeded()) ADD_FAILURE() << id << ": " << read.describe() << read.err;
    return read.succeeded() ? json::parse(read.out) : json();
  }

 private:
  static inline testing::ScopedTimeZone* zone_ = nullptr;
  static inline ScratchFolder* scratch_ = nullptr;
  static inline json* truth_ = nullptr;
};

TEST_F(IntelligenceLibrary, AlbumsAndFileCountsAreThoseOnDisk) {
  ASSERT_FALSE(truth().is_null());
  std::set<std::string> albums;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(library())) {
    albums.insert(entry.path().filename().string());
    // A default-made directory_iterator is the end, so the distance is the number of entries in
    // the album.
    const auto inAlbum =
        static_cast<std::size_t>(std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()));
    EXPECT_EQ(truth()["albums"][entry.path().filename().string()].get<std::size_t>(), inAlbum)
        << entry.path().filename();
    files += inAlbum;
  }
  // Comparing whole sets catches an extra album as well as a missing one, in whatever order the
  // folder is read.
  EXPECT_EQ(albums, (std::set<std::string>{"Coast", "Home", "Paris 2019", "Phone"}));
  EXPECT_EQ(truth()["files"].get<std::size_t>(), files);
  // Every file of the library is an item of the truth.
  EXPECT_EQ(truth()["items"].size(), files);
  for (const auto& item : truth()["items"]) EXPECT_TRUE(fs::is_regular_file(library() / item["id"].get<std::string>()));
}

TEST_F(IntelligenceLibrary, ReaderFindsEveryCaptureDateAndPosition) {
  for (const auto& item : truth()["items"]) {
    const std::string id = item["id"];
    SCOPED_TRACE(id);
    const json read = meta(id);
    // meta() has already recorded the failure, so the loop goes on to the remaining files.
    if (read.is_null()) continue;
    EXPECT_EQ(read["captureDate"], item["taken"]);
    // No position in the truth means the reader must find none either; an invented position fails
    // here.
    if (item["gps"].is_null()) {
      EXPECT_TRUE(read["gps"].is_null());
      continue;
    }
    ASSERT_TRUE(read["gps"].is_object());
    // 1e-5 degrees is about 1.1 metres of latitude, which leaves room for rounding when
    // coordinates are stored in the file.
    EXPECT_NEAR(read["gps"]["latitude"].get<double>(), item["gps"][0].get<double>(), 1e-5);
    EXPECT_NEAR(read["gps"]["longitude"].get<double>(), item["gps"][1].get<double>(), 1e-5);
  }
}

TEST_F(IntelligenceLibrary, OnThisDayHoldsExactlyThePhotosOfTheDayTwoAndFiveYearsEarlier) {
  const std::string monthDay = std::string(kNow).substr(4, 6);  // "-03-14"
  std::set<std::string> expected;
  for (const auto& [years, day] : {std::pair{"2", "2024"}, std::pair{"5", "2021"}}) {
    for (const auto& id : truth()["onThisDay"][years]) {
      expected.insert(id.get<std::string>());
    }
  }
  // This set is worked out from the dates of all items, apart from the script's own lists. A photo
  // of 14 March 2023, say, would land here but not in the expected set, and the comparison would
  // fail.
  std::set<std::string> found;
  for (const auto& item : truth()["items"]) {
    const std::string taken = item["taken"];
    if (taken.substr(4, 6) == monthDay && taken.substr(0, 4) < "2026") found.insert(item["id"]);
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(truth()["onThisDay"]["2"].size(), 6u);
  EXPECT_EQ(truth()["onThisDay"]["5"].size(), 5u);
  for (const auto& item : truth()["items"]) {
    const std::string taken = item["taken"];
    if (expected.contains(item["id"])) {
      EXPECT_TRUE(taken.starts_with("2024-03-14") || taken.starts_with("2021-03-14")) << taken;
    }
    // Dates written with the year first and fixed widths sort as text in time order, so a plain
    // string comparison shows that nothing was taken at or after the chosen moment.
    EXPECT_LT(taken, std::string(kNow)) << item["id"];
  }
}

TEST_F(IntelligenceLibrary, LinkCopiesAndLookAlikeAreWhatTheyClaim) {
  // The link is a second name of a file of another album.
  const fs::path link = library() / truth()["link"]["id"].get<std::string>();
  const fs::path target = library() / truth()["link"]["target"].get<std::string>();
  // symlink_status doesn't follow links, so a symbolic link would fail here; only a hard link
  // passes as a regular file.
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
  EXPECT_TRUE(fs::equivalent(link, target));
  // Two names and no more: the link and its target.
  EXPECT_EQ(fs::hard_link_count(link), 2u);
  EXPECT_NE(link.parent_path(), target.parent_path());

  const auto& copies = truth()["exactCopies"];
  ASSERT_EQ(copies.size(), 3u);
  std::set<std::string> albums;
  for (const auto& id : copies) {
    EXPECT_EQ(readAll(library() / id.get<std::string>()), readAll(library() / copies[0].get<std::string>())) << id;
    albums.insert(fs::path(id.get<std::string>()).parent_path().string());
  }
  // Three copies in two albums means that one album holds two of them, so copies occur both within
  // an album and across albums.
  EXPECT_EQ(albums.size(), 2u);

  const auto& lookAlike = truth()["lookAlike"];
  ASSERT_EQ(lookAlike.size(), 2u);
  // The pair differs in bytes, unlike the exact copies, yet shares its position.
  EXPECT_NE(readAll(library() / lookAlike[0].get<std::string>()), readAll(library() / lookAlike[1].get<std::string>()));
  EXPECT_EQ(meta(lookAlike[0])["gps"], meta(lookAlike[1])["gps"]);
}

TEST_F(IntelligenceLibrary, ChecksListOnlyFilesOfTheirKind) {
  for (const auto& id : truth()["screenshots"]) {
    EXPECT_TRUE(id.get<std::string>().starts_with("Phone/Screenshot_")) << id;
    EXPECT_EQ(meta(id)["container"], "png") << id;
  }
  // As long as no item is in both lists, exactly one item is left that is in neither.
  EXPECT_EQ(truth()["located"].size() + truth()["screenshots"].size() + 1, truth()["items"].size());
  std::set<std::string> paris;
  for (const auto& id : truth()["search"]["paris"]) paris.insert(id);
  for (const auto& id : truth()["search"]["paris 2019"]) EXPECT_TRUE(paris.contains(id)) << id;
  // With the loop above, this makes the hits for "paris 2019" a proper part of those for "paris":
  // adding the year must narrow the search.
  EXPECT_GT(paris.size(), truth()["search"]["paris 2019"].size());
  EXPECT_EQ(truth()["trip"]["ids"], truth()["search"]["paris 2019"]);
  EXPECT_EQ(meta(truth()["clip"])["container"], "isoBmff");
}

// One call the script must turn down. fillDir puts a file into the target folder first.
struct Refusal {
  std::string name;
  std::vector<std::string> arguments;  // "DIR" is the scratch folder's "out"
  bool fillDir = false;
};

TEST(IntelligenceLibraryRefusals, BadInputGetsOneLineAndExitTwo) {
  // Each case breaks one thing. 2026 is not a leap year, so 29 February has the right form but
  // doesn't exist; likewise hour 25.
  const std::vector<Refusal> refusals = {
      {"non-empty folder", {"DIR"}, true},
      {"space in the folder", {"DIR with space"}},
      {"no date", {"--now", "tomorrow", "DIR"}},
      {"no such day", {"--now", "2026-02-29T10:00", "DIR"}},
      {"no such hour", {"--now", "2026-03-14T25:00", "DIR"}},
      {"date only", {"--now", "2026-03-14", "DIR"}},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // A new folder for each case, so that leftovers of one can't be the reason the next is
    // refused.
    ScratchFolder scratch;
    const fs::path out = scratch.path() / "out";
    if (refusal.fillDir) {
      fs::create_directories(out);
      std::ofstream(out / "keep.txt") << "kept";
    }
    std::vector<std::string> arguments = {"--profile", "intelligence"};
    for (std::string argument : refusal.arguments) {
      // Only the three letters are replaced, so "DIR with space" becomes the path of "out"
      // followed by " with space".
      if (argument.starts_with("DIR")) argument = out.string() + argument.substr(3);
      arguments.push_back(argument);
    }
    const auto result = generate(arguments);
    EXPECT_EQ(result.exitCode, 2) << result.describe();
    // One newline in the error output means a one-line message, not a stack trace.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(fs::exists(out.string() + ".truth.json"));
    if (refusal.fillDir) EXPECT_EQ(readAll(out / "keep.txt"), "kept");
  }
}

}  // namespace
}  // namespace lumarex
