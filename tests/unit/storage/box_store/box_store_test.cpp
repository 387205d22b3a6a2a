/*
 * Runs BoxStore on real files in a temporary folder made for each test, and checks both what a box
 * answers and the exact bytes it leaves on disk. Codec frames serve as damaged or healthy input
 * and as the expected output. A typical test writes, closes and reopens, and the close must drop
 * both box and store, because a held box stays locked against other openers. Compactions are
 * queued behind writes, so tests await whenIdle before they look at the compacted file. Failed
 * writes are provoked through the process-wide file size limit, which has to be restored before
 * the test goes on.
 */
#include "storage/box_store/box_store.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/box_file.hpp"
#include "support/file_mode.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Drives a task to its end on the calling thread's behalf. An exception thrown inside the task
// comes out of this call, which the EXPECT_THROW checks rely on.
template <typename T>
T run(Task<T> task) {
  return runUntilComplete(std::move(task));
}

// A value of nullopt gives the tombstone frame that a deletion writes.
std::string frameOf(const std::string& key, const std::optional<BoxValue>& value) {
  std::string out;
  boxcodec::appendFrame(out, key, value);
  return out;
}

class BoxStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-boxes-XXXXXX";
    root_ = mkdtemp(pattern);
    dir_ = root_ / "support";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Each call makes a new store and keeps it in `store_`. A box from an earlier call has to be
  // closed first, or its lock makes this open fail.
  std::shared_ptr<Box> open(const std::string& name) {
    store_ = std::make_unique<BoxStore>(dir_);
    return run(store_->open(name));
  }
  // Lets go of every box so that the next open reads the files afresh.
  void close(std::shared_ptr<Box>& box) {
    // Taken by reference so that the test's own pointer is emptied. Any other copy of the pointer
    // would keep the box alive, and with it the lock.
    box.reset();
    store_.reset();
  }
  // Uses the name as given, while the store lower-cases it, so callers pass lower-case names.
  fs::path data(const std::string& name) const { return dir_ / (name + ".box"); }
  void writeFile(const fs::path& p, const std::string& bytes) {
    // The box folder does not exist before the first open, so a file laid down ahead of it needs
    // the folder made here.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }

  fs::path root_;
  fs::path dir_;
  std::unique_ptr<BoxStore> store_;
};

TEST_F(BoxStoreTest, WritesReadBackAfterReopenInKeyOrder) {
  auto box = open("Albums");
  EXPECT_EQ(box->name(), "albums");
  run(box->putAll({{std::string("b"), BoxValue(2)}, {std::string("a"), BoxValue("one")}}));
  run(box->put(std::uint32_t{5}, BoxValue(true)));
  run(box->put(std::string("\xEE\x80\x80"), BoxValue(1.5)));
  // A stored null is an entry of its own: further down it reads back as BoxValue(), while an
  // absent key gives no value at all.
  run(box->put(std::string("\xF0\x9F\x98\x80"), BoxValue()));
  close(box);

  box = open("albums");
  // Integers come before texts, and texts go by UTF-16 units rather than bytes. U+1F600 starts
  // with the surrogate D83D, which is below E000, so it precedes U+E000 although its first byte F0
  // is above EE.
  const std::vector<BoxKey> expected = {std::uint32_t{5}, std::string("a"), std::string("b"),
                                        std::string("\xF0\x9F\x98\x80"), std::string("\xEE\x80\x80")};
  EXPECT_EQ(box->keys(), expected);
  EXPECT_EQ(box->get(std::string("a")), BoxValue("one"));
  EXPECT_EQ(box->get(std::string("\xEE\x80\x80")), BoxValue(1.5));
  EXPECT_EQ(box->get(std::string("\xF0\x9F\x98\x80")), BoxValue());
  EXPECT_FALSE(box->get(std::string("zz")).has_value());
  EXPECT_EQ(box->size(), 5u);
}

TEST_F(BoxStoreTest, AHeldValueOutlivesItsEntryAndDecodesOnAnotherThread) {
  BoxList list;
  for (int i = 0; i < 500; ++i) list.items.push_back(BoxValue("item " + std::to_string(i)));
  const BoxValue stored(std::move(list));
  auto box = open("albums");
  run(box->put(std::string("big"), stored));
  close(box);

  box = open("albums");
  // Taken while the entry still comes from the frame read at open. The second hold, after the put,
  // covers a value written in this session.
  auto fromFile = box->hold(std::string("big"));
  run(box->put(std::string("big"), stored));
  auto fromWrite = box->hold(std::string("big"));
  EXPECT_FALSE(box->hold(std::string("none")).has_value());
  ASSERT_TRUE(fromFile && fromWrite);
  // The entry is replaced and the box emptied before the values are read.
  run(box->clear());
  std::shared_ptr<const BoxValue> decodedFromFile;
  std::shared_ptr<const BoxValue> decodedFromWrite;
  std::thread worker([&] {
    // Decoding first happens here, off the loop and after the clear, so a held value must not lean
    // on the box or its index.
    decodedFromFile = fromFile->value();
    decodedFromWrite = fromWrite->value();
  });
  worker.join();
  EXPECT_EQ(*decodedFromFile, stored);
  EXPECT_EQ(*decodedFromWrite, stored);
}

TEST_F(BoxStoreTest, PrivateModesForFolderAndFiles) {
  // Nothing is put: opening alone creates the folder, the data file and the lock file.
  auto box = open("albums");
  EXPECT_EQ(testing::fileMode(dir_), 0700u);
  EXPECT_EQ(testing::fileMode(data("albums")), 0600u);
  EXPECT_EQ(testing::fileMode(dir_ / "albums.lock"), 0600u);
}

TEST_F(BoxStoreTest, ABatchIsOneAppend) {
  auto box = open("tags");
  run(box->putAll({{std::string("x"), BoxValue(1)}, {std::string("y"), BoxValue(2)}}));
  const auto bytes = files::readAll(data("tags"));
  // A batch adds no header or trailer of its own: its frames follow each other in the order given.
  EXPECT_EQ(bytes, frameOf("x", BoxValue(1)) + frameOf("y", BoxValue(2)));
  EXPECT_EQ(box->fileLength(), bytes.size());
}

TEST_F(BoxStoreTest, DeletingGivesATombstoneAndOneSupersededFrame) {
  auto box = open("tags");
  run(box->put(std::string("k"), BoxValue("v")));
  run(box->remove(std::string("k")));
  run(box->remove(std::string("absent")));  // writes nothing
  // The put frame stays in the file and the tombstone goes behind it. Removing an absent key adds
  // no bytes.
  EXPECT_EQ(files::readAll(data("tags")), frameOf("k", BoxValue("v")) + frameOf("k", std::nullopt));
  close(box);
  box = open("tags");
  EXPECT_EQ(box->size(), 0u);
  // Only the replaced put counts, not the tombstone itself, and a reopen arrives at the same
  // number from the frames alone.
  EXPECT_EQ(box->supersededCount(), 1u);
}

// A key named twice in one batch: each put is a frame, a key is deleted once.
TEST_F(BoxStoreTest, ABatchThatNamesAKeyTwice) {
  auto box = open("tags");
  run(box->putAll({{std::string("k"), BoxValue(1)}, {std::string("k"), BoxValue(2)}, {std::string("j"), BoxValue(3)}}));
  EXPECT_EQ(box->get(std::string("k")), BoxValue(2));
  // Frame k=1 is superseded by k=2 within the same batch. The removal then supersedes k=2, which
  // makes the 2 checked below.
  EXPECT_EQ(box->supersededCount(), 1u);
  run(box->removeAll({std::string("k"), std::string("k"), std::string("absent")}));
  // The removal names "k" twice and an absent key, yet a single tombstone is written.
  EXPECT_EQ(files::readAll(data("tags")), frameOf("k", BoxValue(1)) + frameOf("k", BoxValue(2)) +
                                              frameOf("j", BoxValue(3)) + frameOf("k", std::nullopt));
  EXPECT_EQ(box->keys(), std::vector<BoxKey>{std::string("j")});
  EXPECT_EQ(box->supersededCount(), 2u);
  close(box);
  box = open("tags");
  EXPECT_EQ(box->keys(), std::vector<BoxKey>{std::string("j")});
  EXPECT_EQ(box->supersededCount(), 2u);
}

TEST_F(BoxStoreTest, ATooLongKeyIsRefusedBeforeAnythingIsWritten) {
  auto box = open("tags");
  run(box->put(std::string("keep"), BoxValue(1)));
  const auto before = files::readAll(data("tags"));
  // The bad key stands second, so checking keys while writing would already have left "fine" in
  // the file. The whole batch has to be checked first.
  EXPECT_THROW(run(box->putAll({{std::string("fine"), BoxValue(2)}, {std::string(256, 'p'), BoxValue(3)}})),
               BoxKeyError);
  // A lone FF byte is not valid UTF-8, so the value is refused as well, again with the file
  // untouched.
  EXPECT_THROW(run(box->put(std::string("bad"), BoxValue(std::string("\xFF")))), BoxValueError);
  EXPECT_EQ(files::readAll(data("tags")), before);
  EXPECT_EQ(box->size(), 1u);
  EXPECT_FALSE(box->contains(std::string("fine")));
}

// Values made and encoded on a worker keep their place among the box's
// changes: a removal asked for after them removes what they put.
TEST_F(BoxStoreTest, LargeValuesMadeOffTheLoopKeepTheirTurn) {
  auto box = open("albums");
  BoxList list;
  for (int i = 0; i < 5000; ++i) list.items.push_back(BoxValue(BoxMap{{{BoxValue("n"), BoxValue(i)}}}));
  const BoxValue large(list);
  // The lambda owns a copy of the value, since it runs away from this thread.
  auto made = box->putAllMade([large] {
    return std::vector<std::pair<BoxKey, BoxValue>>{{std::string("order"), large}, {std::string("head"), BoxValue(1)}};
  });
  // All three changes are asked for before the first is awaited. The second batch and the removal
  // must wait for the slower one ahead of them.
  auto put = box->putAll({{std::string("order"), large}, {std::string("other"), BoxValue(2)}});
  auto removed = box->remove(std::string("order"));
  run(std::move(made));
  run(std::move(put));
  run(std::move(removed));
  EXPECT_EQ(box->keys(), (std::vector<BoxKey>{std::string("head"), std::string("other")}));
  // The exact bytes prove the order: both "order" frames come first, then the tombstone. Had the
  // removal run early, "order" would still be live.
  EXPECT_EQ(files::readAll(data("albums")), frameOf("order", large) + frameOf("head", BoxValue(1)) +
                                                frameOf("order", large) + frameOf("other", BoxValue(2)) +
                                                frameOf("order", std::nullopt));
  // A bad key from the maker is found only after the maker has run, and still reaches the caller
  // through the awaited task.
  EXPECT_THROW(run(box->putAllMade([] {
                 return std::vector<std::pair<BoxKey, BoxValue>>{{std::string(256, 'p'), BoxValue(3)}};
               })),
               BoxKeyError);
  close(box);
  box = open("albums");
  EXPECT_EQ(box->get(std::string("head")), BoxValue(1));
  EXPECT_FALSE(box->contains(std::string("order")));
}

TEST_F(BoxStoreTest, ClearEmptiesTheFileAndCountsTheEntries) {
  auto box = open("tags");
  run(box->putAll({{std::string("a"), BoxValue(1)}, {std::string("b"), BoxValue(2)}}));
  run(box->put(std::string("a"), BoxValue(3)));
  // Counts the two live entries, not the three frames in the file.
  EXPECT_EQ(run(box->clear()), 2u);
  EXPECT_EQ(box->size(), 0u);
  EXPECT_EQ(box->supersededCount(), 0u);
  EXPECT_EQ(fs::file_size(data("tags")), 0u);
  // A write after the clear has to start at offset 0; at the old offset it would leave a gap of
  // zeros that the reopen would cut.
  run(box->put(std::string("c"), BoxValue(4)));
  close(box);
  box = open("tags");
  EXPECT_EQ(box->keys(), std::vector<BoxKey>{std::string("c")});
}

TEST_F(BoxStoreTest, OverlappingOpensShareOneBox) {
  BoxStore store(dir_);
  // The lambda is kept in a named variable because the coroutine reads `store` through it, so the
  // closure must live until the task ends.
  auto both = [&]() -> Task<bool> {
    auto first = store.open("albums");
    auto second = store.open("ALBUMS");
    // Both opens are started before either is awaited, so the second meets the first still under
    // way. The names differ in case only and mean the same box.
    first.start();
    second.start();
    auto a = co_await std::move(first);
    auto b = co_await std::move(second);
    co_return a == b&& a != nullptr;
  };
  EXPECT_TRUE(run(both()));
}

TEST_F(BoxStoreTest, ABoxHeldByAnotherOpenerFailsToOpen) {
  auto box = open("albums");
  // The lock holds between two stores of the same process too, not only between processes.
  BoxStore other(dir_);
  EXPECT_THROW(run(other.open("albums")), BoxLockedError);
  // A name that would lead out of the folder is refused as an argument error, before the question
  // of a lock comes up.
  EXPECT_THROW(run(other.open("../x")), std::invalid_argument);
}

// A file damaged in different places: what survives, and where the file is cut.
TEST_F(BoxStoreTest, RecoveryTable) {
  const std::string f1 = frameOf("one", BoxValue("first"));
  const std::string f2 = frameOf("two", BoxValue(BoxTextList{{"second"}}));
  const std::string f3 = frameOf("three", BoxValue(3));
  // Works on its own copy, so the good frames stay usable for the other cases.
  auto flip = [](std::string s, std::size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x40);
    return s;
  };
  struct Case {
    const char* name;
    std::string file;
    // The number of leading frames that survive. Everything from the first bad frame on is cut,
    // even when good frames follow.
    std::size_t keptFrames;
  };
  // A length counts its own four bytes and the four of the checksum, so 8 is the least possible
  // and 5 or 0 ends the reading. Flipping byte 1 of the second frame adds 0x4000, or 16384, to its
  // length, which then points past the end. Flipping byte 10 leaves the length alone and breaks
  // only the checksum.
  const std::vector<Case> cases = {
      {"intact", f1 + f2 + f3, 3},
      {"torn inside the length field", f1 + f2 + f3.substr(0, 2), 2},
      {"torn after the length field", f1 + f2 + f3.substr(0, 4), 2},
      {"torn inside the key", f1 + f2 + f3.substr(0, 7), 2},
      {"torn inside the value", f1 + f2 + f3.substr(0, f3.size() - 6), 2},
      {"torn inside the checksum", f1 + f2 + f3.substr(0, f3.size() - 2), 2},
      {"bad checksum in the middle", f1 + flip(f2, 10) + f3, 1},
      {"length below eight", f1 + std::string("\x05\x00\x00\x00", 4) + f3, 1},
      {"length past the end", f1 + flip(f2, 1) + f3, 1},
      {"zeros after the frames", f1 + std::string(16, '\0'), 1},
      {"garbage only", std::string("\xFF\xFF\xFF\x7F garbage", 12), 0},
  };
  const std::vector<std::string> keys = {"one", "two", "three"};
  for (const auto& c : cases) {
    // Clears out the files of the case before, damaged copies included.
    fs::remove_all(dir_);
    writeFile(data("albums"), c.file);
    // A new capture per case, so that a repair logged earlier cannot satisfy this one.
    testing::LogCapture log;
    auto box = open("albums");
    EXPECT_EQ(box->size(), c.keptFrames) << c.name;
    for (std::size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(box->contains(keys[i]), i < c.keptFrames) << c.name << " " << keys[i];
    std::size_t kept = 0;
    // The file must end exactly where the last surviving frame ends: for two kept frames that is
    // f1.size() + f2.size().
    for (std::size_t i = 0; i < c.keptFrames; ++i) kept += std::vector<std::string>{f1, f2, f3}[i].size();
    EXPECT_EQ(fs::file_size(data("albums")), kept) << c.name;
    EXPECT_EQ(box->fileLength(), kept) << c.name;
    // A repair is reported only when bytes were really cut, so the intact file must show none.
    const bool repaired = kept != c.file.size();
    EXPECT_EQ(box->repairedAt().has_value(), repaired) << c.name;
    EXPECT_EQ(log.contains("Repairing box \"albums\""), repaired) << c.name;
    // The next frame lands right after the last good one and reads back.
    run(box->put(std::string("after"), BoxValue(9)));
    close(box);
    box = open("albums");
    EXPECT_EQ(box->size(), c.keptFrames + 1) << c.name;
    // The first open already cut the damage away, so the second has nothing left to repair.
    EXPECT_FALSE(box->repairedAt().has_value()) << c.name;
    close(box);
  }
}

TEST_F(BoxStoreTest, AnUndecodableFrameWithAGoodChecksumFailsTheOpen) {
  // Value kind 13 is not defined.
  std::string body = std::string("\x00\x00\x00\x00\x01\x01k\x0D", 8);
  // The length is filled in before the checksum is taken, because the checksum covers it: 8 bytes
  // so far plus 4 for the checksum gives 12.
  body[0] = static_cast<char>(body.size() + 4);
  const auto crc = boxcodec::crc32(body);
  // The checksum is stored low byte first, like the length.
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  const std::string file = frameOf("good", BoxValue(1)) + body;
  writeFile(data("albums"), file);
  try {
    open("albums");
    ADD_FAILURE() << "opened";
  } catch (const BoxFormatError& e) {
    // A matching checksum means the bytes are as they were written, so this is not damage to cut
    // off. The open fails and names the kind it does not know.
    EXPECT_NE(std::string(e.what()).find("value kind 13"), std::string::npos) << e.what();
  }
  EXPECT_EQ(files::readAll(data("albums")), file);  // nothing cut
}

TEST_F(BoxStoreTest, AStrayCompactionFileIsDeleted) {
  const std::string good = frameOf("a", BoxValue(1));
  writeFile(data("albums"), good);
  // With both files present the data file wins, and the entry "stale" must not show up.
  writeFile(dir_ / "albums.compact", frameOf("stale", BoxValue(2)));
  auto box = open("albums");
  EXPECT_FALSE(fs::exists(dir_ / "albums.compact"));
  EXPECT_EQ(box->keys(), std::vector<BoxKey>{std::string("a")});
}

TEST_F(BoxStoreTest, AnOnlyCompactionFileBecomesTheDataFile) {
  const std::string compacted = frameOf("a", BoxValue(1)) + frameOf("b", BoxValue(2));
  writeFile(dir_ / "albums.compact", compacted);
  testing::LogCapture log;
  auto box = open("albums");
  EXPECT_FALSE(fs::exists(dir_ / "albums.compact"));
  // The file is taken over byte for byte rather than written anew.
  EXPECT_EQ(files::readAll(data("albums")), compacted);
  EXPECT_EQ(box->size(), 2u);
  EXPECT_TRUE(log.contains("Restoring the compacted file of box \"albums\""));
}

TEST(BoxCompaction, ThresholdEdges) {
  struct Case {
    std::size_t superseded, live;
    bool compacts;
  };
  // 61 against 407 live entries is 14.99 percent and against 406 it is 15.02 percent, so one live
  // entry decides. Sixty superseded frames are not enough even with nothing live, while 61 with
  // nothing live are.
  const std::vector<Case> cases = {
      {61, 407, false}, {61, 406, true}, {60, 0, false}, {60, 1, false},
      {60, 10, false},  {61, 0, true},   {61, 1, true},  {0, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Box::shouldCompact(c.superseded, c.live), c.compacts) << c.superseded << " / " << c.live;
}

TEST_F(BoxStoreTest, CompactionRunsAtTheThresholdAndKeepsEveryLiveEntry) {
  // The two counts on either side of the edge, given 61 superseded frames.
  for (std::size_t live : {407u, 406u}) {
    fs::remove_all(dir_);
    auto box = open("hashes");
    std::vector<std::pair<BoxKey, BoxValue>> batch;
    for (std::size_t i = 0; i < live; ++i) batch.emplace_back(std::string("k") + std::to_string(i), BoxValue(int(i)));
    run(box->putAll(batch));
    // Overwrites k0 to k60, one superseded frame each. The value for k0 is 0 as before, and the
    // rewrite still counts.
    for (int i = 0; i < 61; ++i) run(box->put(std::string("k") + std::to_string(i), BoxValue(-i)));
    run(box->whenIdle());
    const bool compacted = live == 406;
    EXPECT_EQ(box->supersededCount(), compacted ? 0u : 61u) << live;
    std::uint64_t liveBytes = 0;
    for (const auto& entry : box->entries()) liveBytes += entry.length;
    // After a compaction the file holds the live frames and nothing else; without one the 61 old
    // frames make it longer.
    EXPECT_EQ(fs::file_size(data("hashes")) == liveBytes, compacted) << live;
    EXPECT_FALSE(fs::exists(dir_ / "hashes.compact"));

    // Writes after the compaction land at the new end; everything reads back.
    run(box->put(std::string("later"), BoxValue("x")));
    const auto entries = box->values();
    close(box);
    box = open("hashes");
    EXPECT_EQ(box->size(), live + 1) << live;
    EXPECT_EQ(box->values(), entries) << live;
    // The last key overwritten, so an old frame taken for the live one would give 60 here.
    EXPECT_EQ(box->get(std::string("k60")), BoxValue(-60));
    // "later" is a new key and supersedes nothing, so the count is the same after the reopen.
    EXPECT_EQ(box->supersededCount(), compacted ? 0u : 61u);
    close(box);
  }
}

// Every compaction starts from where the one before left the frames.
TEST_F(BoxStoreTest, RepeatedCompactionsKeepEveryEntry) {
  auto box = open("hashes");
  std::map<std::string, BoxValue> expected;
  std::vector<std::pair<BoxKey, BoxValue>> batch;
  for (int i = 0; i < 100; ++i) {
    const auto key = std::string("k") + std::to_string(i);
    // Lengths run from 10 to 109 letters, so a frame read at a wrong offset cannot pass for its
    // neighbour.
    batch.emplace_back(key, BoxValue(std::string(10 + i, 'a')));
    expected[key] = BoxValue(std::string(10 + i, 'a'));
  }
  run(box->putAll(batch));
  for (int round = 1; round <= 3; ++round) {
    for (int i = 0; i < 61; ++i) {
      // 7 and 100 share no factor, so the 61 steps hit 61 different keys. Round 1 starts at k13,
      // then k20, k27. With 100 live entries the last put of each round crosses the threshold.
      const auto key = std::string("k") + std::to_string((i * 7 + round * 13) % 100);
      const BoxValue value(round * 1000 + i);
      run(box->put(key, value));
      expected[key] = value;
    }
    run(box->whenIdle());
    EXPECT_EQ(box->supersededCount(), 0u) << round;
    std::uint64_t liveBytes = 0;
    for (const auto& entry : box->entries()) liveBytes += entry.length;
    // An exact match means that no superseded frame was carried along and no gap was left between
    // the live ones.
    EXPECT_EQ(fs::file_size(data("hashes")), liveBytes) << round;
  }
  close(box);
  box = open("hashes");
  EXPECT_FALSE(box->repairedAt().has_value());
  ASSERT_EQ(box->size(), expected.size());
  for (const auto& [key, value] : expected) EXPECT_EQ(box->get(key), value) << key;
}

TEST_F(BoxStoreTest, AllDeletedCompactsToAnEmptyFile) {
  auto box = open("marks");
  std::vector<BoxKey> keys;
  for (int i = 0; i < 61; ++i) {
    run(box->put(std::string("k") + std::to_string(i), BoxValue(i)));
    keys.emplace_back(std::string("k") + std::to_string(i));
  }
  // Deleting 61 entries supersedes their 61 puts and leaves nothing live. The tombstones then have
  // nothing to hide, so the compacted file needs none of them.
  run(box->removeAll(keys));
  run(box->whenIdle());
  EXPECT_EQ(box->supersededCount(), 0u);
  EXPECT_EQ(fs::file_size(data("marks")), 0u);
}

// A compaction that cannot read every live frame puts nothing in place: the
// data file, the entries and the superseded count stay, and the box goes on.
TEST_F(BoxStoreTest, AFailedCompactionLeavesTheDataFileAsItWas) {
  auto box = open("hashes");
  run(box->put(std::string("kept"), BoxValue(std::string(40, 'k'))));
  // The first "x" is new and the other 61 puts each supersede one, so the count stands at 61 with
  // two live entries.
  for (int i = 0; i < 62; ++i) run(box->put(std::string("x"), BoxValue(i)));
  // The compaction is queued behind the last write; the file loses its tail
  // before it runs.
  ASSERT_EQ(box->supersededCount(), 61u);
  const auto length = fs::file_size(data("hashes"));
  // Takes three bytes off the end of the last frame, which holds the live value of "x".
  fs::resize_file(data("hashes"), length - 3);
  const auto shortened = files::readAll(data("hashes"));
  testing::LogCapture log;
  run(box->whenIdle());

  EXPECT_TRUE(log.contains("could not be compacted: the file ended early")) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(files::readAll(data("hashes")), shortened);
  EXPECT_FALSE(fs::exists(dir_ / "hashes.compact"));
  EXPECT_EQ(box->supersededCount(), 61u);
  // The entry still answers although its frame on disk is torn, because reads come from memory.
  EXPECT_EQ(box->get(std::string("x")), BoxValue(61));
  EXPECT_EQ(box->get(std::string("kept")), BoxValue(std::string(40, 'k')));
}

// A full disk, played by the file size limit: the failed write leaves memory
// and file exactly as before, and the box goes on working.
TEST_F(BoxStoreTest, AFailedWriteLeavesMemoryAndFileAsBefore) {
  auto box = open("albums");
  run(box->put(std::string("records"), BoxValue("old")));
  const auto before = files::readAll(data("albums"));
  const auto superseded = box->supersededCount();

  // By default SIGXFSZ kills the process when a write passes the limit. Ignored, it lets the write
  // fail with an error the box can handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  // The limit leaves 100 bytes beyond the current end, far too few for the 4096 letters of
  // "extra", so the batch fails partway.
  tight.rlim_cur = before.size() + 100;
  setrlimit(RLIMIT_FSIZE, &tight);
  bool threw = false;
  try {
    run(box->putAll({{std::string("records"), BoxValue(std::string(50, 'n'))},
                     {std::string("extra"), BoxValue(std::string(4096, 'x'))}}));
  } catch (const std::system_error&) {
    threw = true;
  }
  // Restored before any check, since the limit applies to every file the process writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(threw);
  // The first pair of the batch must not take effect either: a batch is applied whole or not at
  // all.
  EXPECT_EQ(box->get(std::string("records")), BoxValue("old"));
  EXPECT_FALSE(box->contains(std::string("extra")));
  EXPECT_EQ(box->supersededCount(), superseded);
  EXPECT_EQ(box->fileLength(), before.size());
  EXPECT_EQ(files::readAll(data("albums")), before);

  run(box->put(std::string("next"), BoxValue(1)));
  close(box);
  box = open("albums");
  // Torn bytes left between the old frames and "next" would force a repair here.
  EXPECT_FALSE(box->repairedAt().has_value());
  EXPECT_EQ(box->get(std::string("records")), BoxValue("old"));
  EXPECT_EQ(box->get(std::string("next")), BoxValue(1));
}

// Stands in for the truncate call and fails the way it does, with -1 and errno set, leaving the
// file untouched.
int refuseTruncate(int, off_t) {
  errno = EIO;
  return -1;
}

// When even the cut back fails, the box refuses every later change instead of
// appending behind torn bytes; the next open drops the torn tail.
TEST_F(BoxStoreTest, ABoxThatCannotBeCutBackRefusesFurtherChanges) {
  auto box = open("albums");
  run(box->put(std::string("records"), BoxValue(std::string(300, 'r'))));
  const auto before = files::readAll(data("albums"));
  // Put in place before the failing write, because the box tries to cut the file back as soon as
  // the write fails.
  setBoxTruncateForTesting(refuseTruncate);

  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  // Room for 20 bytes, so the start of the new frame reaches the file and its end does not.
  tight.rlim_cur = before.size() + 20;
  setrlimit(RLIMIT_FSIZE, &tight);
  testing::LogCapture log;
  EXPECT_THROW(run(box->put(std::string("more"), BoxValue(std::string(100, 'm')))), std::system_error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  // The real truncate has to be back before the reopen, which cuts the torn tail with it.
  setBoxTruncateForTesting(nullptr);

  EXPECT_TRUE(log.contains("could not be cut back"));
  EXPECT_FALSE(box->contains(std::string("more")));
  EXPECT_THROW(run(box->put(std::string("later"), BoxValue(2))), BoxBrokenError);
  // Clearing is refused too, even though it would empty the file anyway.
  EXPECT_THROW(run(box->clear()), BoxBrokenError);
  EXPECT_EQ(box->size(), 1u);
  EXPECT_EQ(fs::file_size(data("albums")), before.size() + 20);  // torn bytes stayed
  close(box);
  box = open("albums");
  // The cut falls exactly where the torn frame began, so the entry written before it survives
  // whole.
  EXPECT_EQ(box->repairedAt(), before.size());
  EXPECT_EQ(box->size(), 1u);
  EXPECT_EQ(files::readAll(data("albums")), before);
  run(box->put(std::string("later"), BoxValue(2)));
}

// One value of every kind the file can hold.
std::vector<BoxValue> everyKind() {
  // Nests a list and a map inside the map and mixes text and integer keys, so decoding has to
  // recurse.
  BoxMap map;
  map.entries.emplace_back(BoxValue("z"), BoxValue(BoxList{{BoxValue(), BoxValue(2.5), BoxValue("x")}}));
  map.entries.emplace_back(BoxValue(7), BoxValue(BoxMap{{{BoxValue("deep"), BoxValue(true)}}}));
  // Picks values at awkward spots: 1 << 40 does not fit 32 bits, the text holds two-byte and
  // four-byte characters, one list entry is an empty text, one date is negative, and the big
  // integer is beyond 64 bits.
  return {
      BoxValue(),
      BoxValue(std::int64_t{-42}),
      BoxValue(0.1),
      BoxValue(false),
      BoxValue(std::string("h\xC3\xA9llo \xF0\x9F\x98\x80")),
      BoxValue(BoxBytes{{0, 255, 7}}),
      BoxValue(BoxIntList{{1, -2, std::int64_t{1} << 40}}),
      BoxValue(BoxRealList{{0.5, -1e300}}),
      BoxValue(BoxBoolList{{true, false, true}}),
      BoxValue(BoxTextList{{"", "two"}}),
      BoxValue(BoxList{{BoxValue("a"), BoxValue(), BoxValue(BoxIntList{{3}})}}),
      BoxValue(map),
      BoxValue(BoxObjectRefs{"albums", {BoxKey(std::uint32_t{3}), BoxKey(std::string("k"))}}),
      BoxValue(BoxDateTime{1700000000123, true}),
      BoxValue(BoxDateTime{-5, false}),
      BoxValue(BoxBigInt{"-123456789012345678901234567890"}),
  };
}

// Runs `write` with the file size limited to `limit` bytes, as a full disk.
template <typename F>
void withFileSizeLimit(rlim_t limit, F write) {
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  tight.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &tight);
  // `write` must keep its exceptions to itself, as the EXPECT_THROW of the caller does, because
  // the limit is put back only after it returns.
  write();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
}

// Values are decoded from the frames in memory: after the frames move (a
// compaction) and after a write that was rolled back, every kind still reads
// back as it was put, whether or not it had been read before.
TEST_F(BoxStoreTest, EveryKindReadsBackAfterCompactionAndAFailedWrite) {
  const auto values = everyKind();
  auto keyOf = [](std::size_t i) { return std::string("value-") + std::to_string(i); };
  // Checks both ways of reading: the value `get` returns and the pointer `find` gives, which is
  // null for an absent key.
  auto expectAll = [&](Box& box, const char* when) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(box.get(keyOf(i)), values[i]) << when << " " << i;
      const auto* found = box.find(keyOf(i));
      ASSERT_NE(found, nullptr) << when << " " << i;
      EXPECT_EQ(*found, values[i]) << when << " " << i;
    }
  };
  auto compactByChurn = [&](Box& box, int round) {
    // Round 1 needs 62 puts because the first adds the key. In round 2 "churn" already exists, so
    // 61 are enough.
    for (int i = 0; box.supersededCount() <= 60; ++i) run(box.put(std::string("churn"), BoxValue(round * 100 + i)));
    run(box.whenIdle());
    ASSERT_EQ(box.supersededCount(), 0u) << "no compaction in round " << round;
  };

  auto box = open("kinds");
  std::vector<std::pair<BoxKey, BoxValue>> batch;
  for (std::size_t i = 0; i < values.size(); ++i) batch.emplace_back(keyOf(i), values[i]);
  run(box->putAll(batch));
  close(box);

  // From the file: every other value read once before the frames move.
  box = open("kinds");
  for (std::size_t i = 0; i < values.size(); i += 2) box->find(keyOf(i));
  compactByChurn(*box, 1);
  expectAll(*box, "after a compaction");

  std::vector<std::pair<BoxKey, BoxValue>> overwrite;
  for (std::size_t i = 0; i < values.size(); ++i) overwrite.emplace_back(keyOf(i), BoxValue(std::string(300, 'o')));
  // One replacement value alone has 300 letters and the limit leaves 100 bytes, so not even the
  // first frame fits and every old value has to stand.
  withFileSizeLimit(box->fileLength() + 100, [&] { EXPECT_THROW(run(box->putAll(overwrite)), std::system_error); });
  expectAll(*box, "after a failed write");

  compactByChurn(*box, 2);
  expectAll(*box, "after a failed write and a compaction");
  close(box);
  box = open("kinds");
  expectAll(*box, "after reopening");
}

// Values put in this session read back exactly, even those the file can only
// hold as reals; the file's form is what a later session sees.
TEST_F(BoxStoreTest, AnIntegerBeyondTwoToThe53ReadsBackAsPutUntilReopened) {
  // This is 9007199254740993, which a double cannot hold. It rounds to the even neighbour
  // 9007199254740992, the `big - 1` seen after the reopen.
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  auto box = open("marks");
  run(box->put(std::string("n"), BoxValue(big)));
  EXPECT_EQ(box->get(std::string("n")), BoxValue(big));
  close(box);
  box = open("marks");
  EXPECT_EQ(box->get(std::string("n")), BoxValue(big - 1));
}

// Batches of puts and deletions over keys whose order the index finds in
// different ways (integers, texts sharing long beginnings, texts whose UTF-16
// order differs from their byte order, a trailing NUL), checked against a
// plain ordered map after every batch, after compactions and after reopening:
// no key is ever answered from a frame a later one replaced.
TEST_F(BoxStoreTest, ManyBatchesAgreeWithAnOrderedMap) {
  std::vector<BoxKey> keys;
  // Integers on both sides of byte borders, up to the largest 32-bit value.
  for (std::uint32_t n : {0u, 1u, 255u, 256u, 65536u, 4294967295u}) keys.emplace_back(n);
  for (const char* text : {"", "a", "ab", "abc", "B", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80",
                           "\xED\x9F\xBF", "x\xF0\x9F\x98\x80", "x\xEE\x80\x80"})
    keys.emplace_back(std::string(text));
  // The explicit length keeps the trailing NUL, which makes this key different from "ab".
  keys.emplace_back(std::string("ab\0", 3));
  for (int i = 0; i < 40; ++i) {
    keys.emplace_back("album-0000000000-shared-beginning-" + std::to_string(i));
    // Repeats after 35 steps, so i = 35 gives the same key as i = 0. A key listed twice is merely
    // picked more often.
    keys.emplace_back(std::string(16, 'p') + std::to_string(i % 7) + std::string(i % 5, 'q'));
  }
  std::map<BoxKey, BoxValue, BoxKeyLess> model;
  // A fixed seed gives the same batches on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  auto box = open("marks");
  auto expectModel = [&](const std::string& when) {
    std::vector<BoxKey> expectedKeys;
    std::vector<BoxValue> expectedValues;
    for (const auto& [key, value] : model) {
      expectedKeys.push_back(key);
      expectedValues.push_back(value);
    }
    ASSERT_EQ(box->keys(), expectedKeys) << when;
    EXPECT_EQ(box->values(), expectedValues) << when;
    // Goes through all candidate keys, not just the live ones, so a deleted key that still answers
    // is caught.
    for (const auto& key : keys) {
      auto it = model.find(key);
      EXPECT_EQ(box->get(key), it == model.end() ? std::nullopt : std::optional<BoxValue>(it->second)) << when;
      EXPECT_EQ(box->contains(key), it != model.end()) << when;
    }
  };
  bool compacted = false;
  for (int round = 0; round < 60; ++round) {
    std::vector<BoxKey> deletions;
    std::vector<std::pair<BoxKey, BoxValue>> puts;
    // Usually one to six changes; every tenth round may take as many as there are keys, which also
    // brings duplicates into one batch.
    const auto size = 1 + random() % (round % 10 == 0 ? keys.size() : 6);
    for (std::size_t i = 0; i < size; ++i) {
      const auto& key = keys[random() % keys.size()];
      if (random() % 4 == 0) {
        deletions.push_back(key);
      } else {
        puts.emplace_back(key, BoxValue(std::string(random() % 40, 'v') + std::to_string(round)));
      }
    }
    const auto supersededBefore = box->supersededCount();
    // Deletions go first and the model below follows the same order, so a key in both lists ends
    // up with its put.
    run(box->removeAll(deletions));
    run(box->putAll(puts));
    run(box->whenIdle());
    // Puts and removals can only raise the count, so a drop means that a compaction ran.
    compacted = compacted || box->supersededCount() < supersededBefore;
    for (const auto& key : deletions) model.erase(key);
    for (const auto& [key, value] : puts) model.insert_or_assign(key, value);
    expectModel("round " + std::to_string(round));
    // Reopens after rounds 14, 29, 44 and 59, when the index has to be rebuilt from the file.
    if (round % 15 == 14) {
      close(box);
      box = open("marks");
      expectModel("reopened after round " + std::to_string(round));
    }
  }
  // Without a single compaction the rounds would have missed part of what they are meant to cover.
  EXPECT_TRUE(compacted);
  EXPECT_GT(fs::file_size(data("marks")), 0u);
}

}  // namespace
}  // namespace lumarex
