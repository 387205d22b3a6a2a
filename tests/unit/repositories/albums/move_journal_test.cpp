/*
 * Checks the note that a move by copy leaves beside its destination, and how a later start settles
 * it. A parameterized table writes a source and its note, lets each row arrange what a cut-short
 * move left behind, then settles the note and looks at which files remain. The source may be
 * deleted just when the copy is proven to match it; in doubt both files are kept. Further tests
 * cover the note's name, a move that fails midway, and the sweep that finds old notes.
 */
#include "repositories/albums/move_journal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "repositories/albums/album_storage_file_ops.hpp"
#include "repositories/albums/stale_staging_files.hpp"
#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using storage_files::MoveJournalOutcome;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// What a cut-short move left, as the next start finds it.
struct Leftover {
  const char* name;
  // Runs after the note is written: leaves the copy and the source as the
  // cut-short run (or someone since) did.
  std::function<void(const std::string& source, const std::string& copy, const std::string& note)> leave;
  MoveJournalOutcome outcome;
  bool sourceStays;
  bool copyStays;
  // Defaults to false, since settling normally removes the note whatever the outcome; a single row
  // sets it.
  bool noteStays = false;
};

// gtest finds this overload by argument lookup and prints the row's name instead of the raw bytes
// of the struct.
void PrintTo(const Leftover& c, std::ostream* out) {
  *out << c.name;
}

class MoveJournalSettling : public ::testing::TestWithParam<Leftover> {};

TEST_P(MoveJournalSettling, EndsWithThePhotoInOnePlaceOrBothKept) {
  const auto& c = GetParam();
  TempFolder root;
  const std::string source = root / "A/p.jpg";
  const std::string copy = root / "B/p.jpg";
  writeFile(source, "the photo's bytes");
  // Done before the stat below, so the note records this time and a row can make the source look
  // changed by setting another.
  testing::setModifiedAt(source, 1'600'000'000);
  fs::create_directories(root / "B");
  struct stat info {};
  ASSERT_EQ(::stat(source.c_str(), &info), 0);
  // The note's path follows from the copy's path alone, which is how other tests here find it
  // again.
  const std::string note = storage_files::moveJournalFor(copy);
  storage_files::writeMoveJournal(note, source, copy, info);
  c.leave(source, copy, note);

  EXPECT_EQ(storage_files::settleMoveJournal(note), c.outcome);
  EXPECT_EQ(fs::exists(source), c.sourceStays);
  EXPECT_EQ(fs::exists(copy), c.copyStays);
  EXPECT_EQ(fs::exists(note), c.noteStays);
  // Where the copy is the one file left, it has to hold the full content.
  if (c.copyStays && !c.sourceStays) EXPECT_EQ(readFile(copy), "the photo's bytes");
}

// The unused third parameter gives it the signature of `leave`, so it can stand in a row directly.
void placeCopy(const std::string& source, const std::string& copy, const std::string&) {
  storage_files::copyFileFlushed(source, copy);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, MoveJournalSettling,
    ::testing::Values(
        Leftover{"copy in place, source left", placeCopy, MoveJournalOutcome::finished, false, true},
        Leftover{"copy never put in place", [](auto&, auto&, auto&) {}, MoveJournalOutcome::nothingLeft, true, false},
        Leftover{"source already deleted",
                 [](const std::string& s, const std::string& c, const std::string& n) {
                   // The move got as far as deleting the source but not the note. The copy is
                   // already the photo's one place, so there is nothing left to do.
                   placeCopy(s, c, n);
                   fs::remove(s);
                 },
                 MoveJournalOutcome::nothingLeft, false, true},
        Leftover{"another file at the copy's name",
                 [](const std::string&, const std::string& c, const std::string&) { writeFile(c, "another file"); },
                 MoveJournalOutcome::keptBoth, true, true},
        Leftover{"copy of the same size differs",
                 [](const std::string& s, const std::string& c, const std::string&) {
                   // Changing just the last byte keeps the size equal, so the difference shows up
                   // only by comparing content.
                   std::string bytes = readFile(s);
                   bytes.back() = '!';
                   writeFile(c, bytes);
                 },
                 MoveJournalOutcome::keptBoth, true, true},
        Leftover{"source changed since",
                 [](const std::string& s, const std::string& c, const std::string& n) {
                   // The bytes still match, but the time differs from the one in the note. That is
                   // enough to keep the source.
                   placeCopy(s, c, n);
                   testing::setModifiedAt(s, 1'700'000'000);
                 },
                 MoveJournalOutcome::keptBoth, true, true},
        Leftover{"note cut short while written",
                 [](const std::string& s, const std::string& c, const std::string& n) {
                   placeCopy(s, c, n);
                   // Replaces the note with JSON that breaks off in the middle. It names no usable
                   // pair of files, so both stay, and the note itself goes.
                   writeFile(n, R"({"source": ")");
                 },
                 MoveJournalOutcome::keptBoth, true, true},
        Leftover{"note names another folder's file",
                 [](const std::string& s, const std::string& c, const std::string& n) {
                   placeCopy(s, c, n);
                   // The note lies in B but names a copy in A, so it does not fit the place where
                   // it was found. Nothing is touched, and this is the row where the note stays as
                   // well.
                   const std::string elsewhere = fs::path(s).parent_path() / "q.jpg";
                   struct stat info {};
                   ::stat(s.c_str(), &info);
                   storage_files::writeMoveJournal(n, s, elsewhere, info);
                 },
                 MoveJournalOutcome::keptBoth, true, true, true}),
    [](const ::testing::TestParamInfo<Leftover>& info) {
      std::string name;
      // gtest accepts letters, digits and underscores in test names, so "copy in place, source
      // left" becomes copy_in_place__source_left. The cast matters because isalnum is undefined
      // for negative values.
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(MoveJournal, NamesStayWithinTheFileSystemLimitAndAreHidden) {
  // Each "é" takes two bytes in UTF-8, so the loop ends at 250 bytes and the suffix makes 254.
  // Simply adding a prefix to that would pass the limit of 255.
  std::string longName;
  while (longName.size() < 250) longName += "é";
  longName += ".jpg";
  const std::string note = storage_files::moveJournalFor("/albums/B/" + longName);
  const std::string name = fs::path(note).filename().string();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(storage_files::isMoveJournalName(name));
  EXPECT_EQ(fs::path(note).parent_path(), "/albums/B");
  EXPECT_FALSE(isStaleStagingName(name)) << "a note is settled, never swept unread";
  EXPECT_FALSE(storage_files::isMoveJournalName(".lumarex-move-journal"));
}

// A move that fails after its note was written leaves neither the note nor
// a copy.
TEST(MoveJournal, AFailedMoveTakesItsNoteAlong) {
  TempFolder root;
  const std::string source = root / "A/p.jpg";
  writeFile(source, "bytes");
  fs::create_directories(root / "B");
  const std::string copy = root / "B/p.jpg";
  // The callback runs once the note is on disk. A file put at the destination then makes the move
  // fail, and since it is not the move's own copy it has to survive the cleanup.
  EXPECT_ANY_THROW(storage_files::moveByCheckedCopy(source, copy, [&](std::string_view step) {
    if (step == "journaled") writeFile(copy, "taken meanwhile");
  }));
  EXPECT_EQ(readFile(source), "bytes");
  EXPECT_EQ(readFile(copy), "taken meanwhile");
  EXPECT_FALSE(fs::exists(storage_files::moveJournalFor(copy)));
}

// The start's sweep settles notes it finds, and leaves those a move of this
// run may still hold.
TEST(MoveJournal, TheSweepSettlesOnlyNotesOlderThanThisRun) {
  TempFolder root;
  const std::string source = root / "A/p.jpg";
  const std::string copy = root / "B/p.jpg";
  writeFile(source, "bytes");
  fs::create_directories(root / "B");
  struct stat info {};
  ASSERT_EQ(::stat(source.c_str(), &info), 0);
  const std::string note = storage_files::moveJournalFor(copy);
  storage_files::writeMoveJournal(note, source, copy, info);
  storage_files::copyFileFlushed(source, copy);

  // The cutoff lies an hour back, so the note just written counts as newer and may belong to a
  // running move.
  sweepStaleStagingFiles({root / "B"}, std::chrono::system_clock::now() - std::chrono::hours(1));
  EXPECT_TRUE(fs::exists(note));
  EXPECT_TRUE(fs::exists(source));
  // With the cutoff ahead of the present the note counts as old. It is settled as a finished copy,
  // which deletes the source and then leaves neither it nor the note.
  sweepStaleStagingFiles({root / "B"}, std::chrono::system_clock::now() + std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(note));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(readFile(copy), "bytes");
}

}  // namespace
}  // namespace lumarex
