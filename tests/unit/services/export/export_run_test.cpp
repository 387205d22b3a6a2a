/*
 * Runs whole exports against a temporary folder and compares the files that result, byte for byte,
 * with the expected tree. The fixture writes sources under "library", run() drives the export task
 * to its end and collects its progress reports, and exported() reads back what landed in "out".
 * Further tests cover the single-file copies, including one that fails midway under a lowered file
 * size limit, and the order in which the pickers are called. The expected progress values list
 * processed, total, exported, skipped and failed, in that order.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/async.hpp"
#include "core/files.hpp"
#include "services/export/export_files.hpp"
#include "services/export/library_export.hpp"
#include "services/export/media_export_service.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-export-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::create_directories(dir_ / "library");
    // Only the path is set here. The folder itself is left to the export, so a test that wants
    // files in it beforehand has to create it first.
    out_ = dir_ / "out";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string source(const std::string& name, const std::string& bytes) {
    auto p = dir_ / "library" / name;
    // The name may hold folders, as in "x/img.jpg", so the parents are made before the file is
    // written.
    fs::create_directories(p.parent_path());
    files::writeAtomically(p, bytes, 0644);
    return p.string();
  }
  static std::string read(const fs::path& p) { return files::readAll(p); }

  // Every file below the export folder, by its path there.
  std::map<std::string, std::string> exported() const {
    std::map<std::string, std::string> found;
    // A run that exported nothing may not have created the folder, and iterating over a missing
    // one would throw.
    if (!fs::exists(out_)) return found;
    // The iterator does not descend into linked folders by default, so files written through a
    // link would not show up here and need a check of their own.
    for (const auto& entry : fs::recursive_directory_iterator(out_)) {
      if (entry.is_regular_file()) found[fs::relative(entry.path(), out_).string()] = read(entry.path());
    }
    return found;
  }

  LibraryExportProgress run(std::vector<ExportItem> items, ExportLibraryOptions options,
                            std::function<bool()> cancelled = {}) {
    // Blocks until the task is done, so the tests can look at the disk right afterwards. The
    // reports are appended to reports_, which is not cleared between two runs of one test.
    return runUntilComplete(exportLibrary(
        std::move(items), out_.string(), std::move(cancelled),
        [this](const LibraryExportProgress& p) { reports_.push_back(p); }, std::move(options)));
  }

  static ExportLibraryOptions byAlbum(std::map<std::string, std::string> titles) {
    // The folder callback gives the wanted title and the key callback tells albums apart, so two
    // albums may share a title and still get separate folders. The titles are captured by value
    // because the callbacks are called after this function has returned, and at() throws for an
    // album that a test forgot to list.
    return {.albumFolderOf = [titles](const ExportItem& i) { return titles.at(i.albumId); },
            .albumKeyOf = [](const ExportItem& i) { return i.albumId; }};
  }

  fs::path dir_;
  fs::path out_;
  std::vector<LibraryExportProgress> reports_;
};

TEST_F(ExportRunTest, FlatExportNumbersNamesThatDifferOnlyInCase) {
  auto a = source("IMG.JPG", "aaaa");
  auto b = source("x/img.jpg", "bb");
  // A flat export puts both files into one folder. "img.jpg" counts as taken once "IMG.JPG" is
  // there, even on a case-sensitive file system, and becomes "img (2).jpg".
  auto p = run({{"1", a, "IMG.JPG", "IMG.JPG"}, {"2", b, "x/img.jpg", "img.jpg"}}, {.flat = true});
  EXPECT_EQ(p, (LibraryExportProgress{2, 2, 2, 0, 0}));
  EXPECT_EQ(exported(), (std::map<std::string, std::string>{{"IMG.JPG", "aaaa"}, {"img (2).jpg", "bb"}}));
  ASSERT_EQ(reports_.size(), 2u);
  // The first report comes after the first item: one processed of two, one exported.
  EXPECT_EQ(reports_[0], (LibraryExportProgress{1, 2, 1, 0, 0}));
}

TEST_F(ExportRunTest, AlbumFoldersAreClaimedOncePerRun) {
  auto a = source("a.jpg", "a");
  auto b = source("b.jpg", "bb");
  auto c = source("c.jpg", "ccc");
  auto d = source("d.jpg", "dddd");
  // "Trips" is claimed by trips1, so "trips" of the other album, equal but for case, becomes
  // "trips (2)". The fourth item belongs to trips1 again and goes back into "Trips" instead of
  // claiming a third folder. In its relative path the ".." is dropped, which leaves d.jpg directly
  // in the album folder.
  auto p = run(
      {
          {"trips1", a, "2023/june/a.jpg", "a.jpg"},
          {"trips2", b, "b.jpg", "b.jpg"},
          {"empty", c, "sub/c.jpg", "c.jpg"},
          {"trips1", d, "../d.jpg", "d.jpg"},
      },
      byAlbum({{"trips1", "Trips"}, {"trips2", "trips"}, {"empty", " ?. "}}));
  EXPECT_EQ(p, (LibraryExportProgress{4, 4, 4, 0, 0}));
  EXPECT_EQ(
      exported(),
      (std::map<std::string, std::string>{
          {"Trips/2023/june/a.jpg", "a"}, {"trips (2)/b.jpg", "bb"}, {"_/sub/c.jpg", "ccc"}, {"Trips/d.jpg", "dddd"}}));
  // Options that are neither flat nor have the album callbacks are refused with an exception, not
  // counted as a failed item.
  EXPECT_THROW(run({{"x", a, "a.jpg", "a.jpg"}}, {}), std::invalid_argument);
}

TEST_F(ExportRunTest, AnAlbumTitleThatSanitisesToNothingExportsIntoTheRoot) {
  auto a = source("a.jpg", "a");
  run({{"e", a, "a.jpg", "a.jpg"}}, byAlbum({{"e", " ... "}}));
  EXPECT_EQ(exported(), (std::map<std::string, std::string>{{"a.jpg", "a"}}));
}

TEST_F(ExportRunTest, OnlyAnEqualExistingFileIsSkipped) {
  auto a = source("a.jpg", "new!");
  auto b = source("b.jpg", "12345");
  auto c = source("c.jpg", "same");
  fs::create_directories(out_);
  files::writeAtomically(out_ / "a.jpg", "old", 0644);        // another length: numbered
  files::writeAtomically(out_ / "b.jpg", "1", 0644);          // another length
  files::writeAtomically(out_ / "b (2).jpg", "abcde", 0644);  // same length, other bytes: kept
  files::writeAtomically(out_ / "c (2).jpg", "same", 0644);   // not reached: c.jpg is free
  files::writeAtomically(out_ / "c.jpg", "same", 0644);       // equal: skipped
  // For b.jpg the search passes b.jpg (other length) and "b (2).jpg" (same length, other bytes)
  // and writes "b (3).jpg". On the second run the same search ends at the copies made here, "a
  // (2).jpg" and "b (3).jpg", which equal their sources, so both items count as skipped.
  auto p = run({{"1", a, "a.jpg", "a.jpg"}, {"1", b, "b.jpg", "b.jpg"}, {"1", c, "c.jpg", "c.jpg"}}, {.flat = true});
  EXPECT_EQ(p, (LibraryExportProgress{3, 3, 2, 1, 0}));
  EXPECT_EQ(exported(), (std::map<std::string, std::string>{{"a.jpg", "old"},
                                                            {"a (2).jpg", "new!"},
                                                            {"b.jpg", "1"},
                                                            {"b (2).jpg", "abcde"},
                                                            {"b (3).jpg", "12345"},
                                                            {"c.jpg", "same"},
                                                            {"c (2).jpg", "same"}}));
  // A second run over the same folder writes nothing new.
  EXPECT_EQ(run({{"1", a, "a.jpg", "a.jpg"}, {"1", b, "b.jpg", "b.jpg"}}, {.flat = true}),
            (LibraryExportProgress{2, 2, 0, 2, 0}));
}

TEST_F(ExportRunTest, ASameLengthFileThatDiffersLateIsNotTakenForTheSource) {
  // Differs only past the first read chunk, so the whole file is compared.
  std::string bytes(200'000, 'x');
  auto a = source("big.jpg", bytes);
  fs::create_directories(out_);
  // Only the last of the 200,000 bytes differs, so neither the length nor the beginning gives the
  // difference away.
  bytes.back() = 'y';
  files::writeAtomically(out_ / "big.jpg", bytes, 0644);
  // The result tells whether a file was written. The first call writes "big (2).jpg"; the second
  // finds that copy equal to the source and returns false.
  EXPECT_TRUE(copyExportFileSafely(a, (out_ / "big.jpg").string()));
  EXPECT_EQ(read(out_ / "big (2).jpg"), std::string(200'000, 'x'));
  EXPECT_FALSE(copyExportFileSafely(a, (out_ / "big.jpg").string()));
}

TEST_F(ExportRunTest, NamesThatLeaveTheFolderAndMissingSourcesFail) {
  auto a = source("a.jpg", "a");
  // Six of the seven items must fail, five for their file name and one for its source. The good
  // item stands last to show that a failure does not end the run.
  std::vector<ExportItem> items = {
      {"1", a, "", "../escape.jpg"},
      {"1", a, "", ".."},
      {"1", a, "", "."},
      {"1", a, "", ""},
      {"1", a, "", std::string("a\0b", 3)},
      {"1", (dir_ / "gone.jpg").string(), "", "gone.jpg"},
      {"1", a, "", "a.jpg"},
  };
  auto p = run(items, {.flat = true});
  EXPECT_EQ(p, (LibraryExportProgress{7, 7, 1, 0, 6}));
  EXPECT_EQ(exported(), (std::map<std::string, std::string>{{"a.jpg", "a"}}));
  EXPECT_FALSE(fs::exists(dir_ / "escape.jpg"));
}

TEST_F(ExportRunTest, AlbumTitlesBecomeOneFolderAndNothingLeavesTheRoot) {
  auto a = source("a.jpg", "a");
  // A folder of that name that links out of the export folder.
  fs::create_directories(out_);
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", out_ / "Linked");
  struct Case {
    const char* title;
    const char* relativePath;
    std::string expected;  // below the export folder; empty: failed
  };
  const Case cases[] = {
      {"../../x", "a.jpg", ".._.._x/a.jpg"}, {"a/b", "a.jpg", "a_b/a.jpg"}, {"..", "a.jpg", "a.jpg"},
      {"/", "../../../a.jpg", "_/a.jpg"},    {"Linked", "a.jpg", ""},       {"Linked", "deeper/a.jpg", ""},
  };
  std::vector<ExportItem> items;
  std::map<std::string, std::string> titles;
  std::map<std::string, std::string> expected;
  int failed = 0;
  // Using the index as album id makes every case an album of its own, so the two "Linked" cases
  // compete for the same folder name.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto id = std::to_string(i);
    items.push_back({id, a, cases[i].relativePath, "a.jpg"});
    titles[id] = cases[i].title;
    if (cases[i].expected.empty()) {
      ++failed;
    } else {
      expected[cases[i].expected] = "a";
    }
  }
  // The two "Linked" albums are one folder each ("Linked", "Linked (2)"),
  // and only the first is the link; the second is made inside the root.
  expected["Linked (2)/deeper/a.jpg"] = "a";
  // The table marks both "Linked" cases as failed, and this takes the second one back. Of six
  // items, five are then exported and one fails.
  --failed;
  auto p = run(items, byAlbum(titles));
  EXPECT_EQ(p.failed, failed);
  EXPECT_EQ(p.exported, static_cast<int>(expected.size()));
  EXPECT_EQ(exported(), expected);
  // Looked at directly, because exported() does not follow the link and would miss a file written
  // through it.
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(ExportRunTest, CancellingStopsBeforeTheNextItem) {
  auto a = source("a.jpg", "a");
  std::vector<ExportItem> items(3, ExportItem{"1", a, "a.jpg", "a.jpg"});
  // The callback is asked before the first item as well, so a run cancelled from the start
  // processes nothing and reports nothing, yet still gives the total of three.
  EXPECT_EQ(run(items, {.flat = true}, [] { return true; }), (LibraryExportProgress{0, 3, 0, 0, 0}));
  EXPECT_TRUE(reports_.empty());
  int asked = 0;
  // The answers are false, false, true: two items are processed, and the third question stops the
  // run. This holds only while the callback is asked once per item.
  auto p = run(items, {.flat = true}, [&] { return ++asked > 2; });
  EXPECT_EQ(p.processed, 2);
  EXPECT_EQ(p.total, 3);
}

TEST_F(ExportRunTest, MediaExportLeavesOutItemsThatAreNotHere) {
  auto a = source("a.jpg", "a");
  auto b = source("b.jpg", "b");
  std::vector<ExportItem> items = {{"1", a, "a.jpg", "a.jpg"}, {"1", "", "c.jpg", "c.jpg"}, {"2", b, "b.jpg", "b.jpg"}};
  // An item with an empty source path is taken out before the run. It appears in leftOut and not
  // in the total, so it is not counted as failed either.
  auto plan = planMediaExport(items);
  EXPECT_EQ(plan.items.size(), 2u);
  EXPECT_EQ(plan.leftOut, 1);
  auto outcome = runUntilComplete(exportMediaFiles(items, out_.string(), {}, {}));
  EXPECT_EQ(outcome.progress, (LibraryExportProgress{2, 2, 2, 0, 0}));
  EXPECT_EQ(outcome.leftOut, 1);
  auto none = runUntilComplete(exportMediaFiles({{"1", "", "c.jpg", "c.jpg"}}, out_.string(), {}, {}));
  EXPECT_EQ(none.progress, (LibraryExportProgress{0, 0, 0, 0, 0}));
  EXPECT_EQ(none.leftOut, 1);
}

TEST_F(ExportRunTest, TheSafeCopyReplacesAStalePartFileAndLeavesNone) {
  auto a = source("a.jpg", "complete");
  fs::create_directories(out_);
  // The copy is written under the target's name plus ".lumarex-part", so a leftover of that name
  // from an earlier copy must not get in the way or end up in the result.
  files::writeAtomically(out_ / "a.jpg.lumarex-part", "stale part", 0644);
  EXPECT_TRUE(runUntilComplete(writePlatformExportFile(a, (out_ / "a.jpg").string())));
  EXPECT_EQ(exported(), (std::map<std::string, std::string>{{"a.jpg", "complete"}}));
  EXPECT_THROW(runUntilComplete(writePlatformExportFile((dir_ / "gone").string(), (out_ / "b.jpg").string())),
               std::system_error);
  // Still the one file from above: the failed copy left neither b.jpg nor a part file.
  EXPECT_EQ(exported().size(), 1u);
}

TEST_F(ExportRunTest, TheDirectCopyReplacesTheTarget) {
  auto a = source("a.jpg", "the new bytes");
  auto target = dir_ / "chosen.jpg";
  files::writeAtomically(target, "old", 0644);
  // Unlike the numbered copy, this one overwrites an existing file at exactly the given path.
  runUntilComplete(writePlatformExportFileDirect(a, target.string()));
  EXPECT_EQ(read(target), "the new bytes");
  EXPECT_FALSE(fs::exists(dir_ / "chosen.jpg.lumarex-part"));
  // A missing source fails before the target is touched.
  EXPECT_THROW(runUntilComplete(writePlatformExportFileDirect((dir_ / "gone").string(), target.string())),
               std::system_error);
  EXPECT_EQ(read(target), "the new bytes");
}

// Holds the size of the files this process may write below `limit` while it
// lives; a write past it fails with EFBIG instead of a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // The signal's default action ends the process, so it is ignored before the limit goes down.
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, which the destructor relies on.
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    // Undone in reverse order, so the signal stays ignored for as long as the low limit holds.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  void (*old_signal_)(int);
};

TEST_F(ExportRunTest, AFailedCopyKeepsTheUsersFileAndLeavesNoPart) {
  auto big = source("big.jpg", std::string(256 * 1024, 'x'));
  auto target = dir_ / "chosen.jpg";
  files::writeAtomically(target, "the user's own file", 0644);
  fs::create_directories(out_);
  files::writeAtomically(out_ / "big.jpg", "short", 0644);
  {
    // The limit applies to the whole process, so the block ends it before the checks below. At 16
    // KiB the 256 KiB source fails partway through, after writing has begun.
    FileSizeLimit limit(16 * 1024);
    EXPECT_THROW(runUntilComplete(writePlatformExportFileDirect(big, target.string())), std::system_error);
    // The existing "short" has another length, so the copy would go to "big (2).jpg". Its failure
    // is counted as one failed item instead of being thrown, as the direct copy does above.
    EXPECT_EQ(run({{"1", big, "big.jpg", "big.jpg"}}, {.flat = true}), (LibraryExportProgress{1, 1, 0, 0, 1}));
  }
  EXPECT_EQ(read(target), "the user's own file");
  EXPECT_FALSE(fs::exists(dir_ / "chosen.jpg.lumarex-part"));
  EXPECT_EQ(exported(), (std::map<std::string, std::string>{{"big.jpg", "short"}}));
}

TEST(MediaExportServiceTest, PickersRunInsideTheAwayWindow) {
  std::vector<std::string> calls;
  ExportFolderAccess folders([&]() -> Task<PickedPath> {
    calls.push_back("folder");
    co_return "/picked";
  });
  ExportPickers pickers{
      .pickSaveFile = [&](std::optional<std::string> extension, std::string name) -> Task<PickedPath> {
        calls.push_back("save " + extension.value_or("-") + " " + name);
        co_return std::nullopt;
      },
      .whileAway = [&](std::function<Task<PickedPath>()> dialog) -> Task<PickedPath> {
        calls.push_back("away");
        auto picked = co_await dialog();
        calls.push_back("back");
        co_return picked;
      }};
  MediaExportService service(folders, pickers);
  EXPECT_EQ(runUntilComplete(service.pickDirectory()), "/picked");
  // The empty result of the save picker must come back through the wrapper unchanged.
  EXPECT_EQ(runUntilComplete(service.pickSaveFile("HEIC", "IMG_1.HEIC")), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"away", "folder", "back", "away", "save HEIC IMG_1.HEIC", "back"}));
}

}  // namespace
}  // namespace lumarex
