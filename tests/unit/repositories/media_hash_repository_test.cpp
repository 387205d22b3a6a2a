/*
 * Checks how perceptual hashes of media survive in a box as short texts. A table of texts first
 * settles which form decodes and which is refused. The fixture then opens real boxes in a
 * temporary folder, so a test can write through the repository and look at the raw value behind
 * it. Entries are keyed by path and byte size, as in "/photos/b.jpg|7", so the same path at
 * another size misses. The last test covers the thumbnail level, kept in the same box, whose
 * change empties the store.
 */
#include "repositories/media_hash_repository.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "core/async.hpp"
#include "storage/box_store/box_store.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Starts with a zero digit, so text that lost its leading zeros would no longer match the sixteen
// digits spelled out in the cases.
const PerceptualHash kHash = PerceptualHash::fromBits(0x0123456789abcdefULL);

// A record of nullopt means the text is refused, which differs from a default record: that one is
// a successful decode.
struct DecodeCase {
  const char* name;
  std::string text;
  std::optional<MediaHashRecord> record;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class StoredHashText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StoredHashText, DecodesOnlyItsOneForm) {
  EXPECT_EQ(MediaHashRepository::decode(GetParam().text), GetParam().record);
}

// A side of 0 stands for unknown: "1200x0" gives 1200 and an empty second side. The refused texts
// each break one part of the form, such as fifteen digits instead of sixteen, or a third side.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredHashText,
    ::testing::Values(DecodeCase{"EmptyIsAPermanentFailure", "", MediaHashRecord{}},
                      DecodeCase{"UnknownSize", "0123456789abcdef|0x0", MediaHashRecord{kHash, {}, {}}},
                      DecodeCase{"KnownSize", "0123456789abcdef|4000x3000", MediaHashRecord{kHash, 4000, 3000}},
                      DecodeCase{"OneSideKnown", "0123456789abcdef|1200x0", MediaHashRecord{kHash, 1200, {}}},
                      DecodeCase{"MissingHeight", "0123456789abcdef|12x", std::nullopt},
                      DecodeCase{"HashAlone", "0123456789abcdef", std::nullopt},
                      DecodeCase{"ShortHash", "0123456789abcde|1x1", std::nullopt},
                      DecodeCase{"NotHex", "0123456789abcdeg|1x1", std::nullopt},
                      DecodeCase{"ThreeSides", "0123456789abcdef|1x2x3", std::nullopt},
                      DecodeCase{"SignedSide", "0123456789abcdef|-1x2", std::nullopt},
                      DecodeCase{"SpaceInSide", "0123456789abcdef|1 x2", std::nullopt}));

// Real boxes in a folder of the test's own, opened through the app's opener.
class MediaHashRepositoryTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X characters in place, so the pattern must be a writable array. The root
  // has to be set before a test opens a box.
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-media-hashes-XXXXXX";
    dir_ = mkdtemp(pattern);
    opener_.rootAt(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::shared_ptr<Box> box() { return runUntilComplete(opener_.open(MediaHashRepository::kBoxName)); }
  // The id is built from item.path because the parameter has already been moved from.
  static AlbumMediaItem item(std::string path, std::int64_t size) {
    AlbumMediaItem item;
    item.path = std::move(path);
    item.sizeBytes = size;
    item.id = "al::" + item.path;
    return item;
  }
  // Compares only the start of the file name, so a suffix or subfolder chosen by the store does
  // not matter.
  bool boxFileExists() const {
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.path().filename().string().starts_with(MediaHashRepository::kBoxName)) return true;
    }
    return false;
  }

  fs::path dir_;
  // Declared before the opener, which is constructed from it and therefore has to be destroyed
  // first.
  AppInstanceLock lock_;
  AppBoxOpener opener_{lock_};
};

TEST_F(MediaHashRepositoryTest, WritesInOnePutAndReadsBackByPathAndSize) {
  MediaHashRepository hashes(opener_);
  runUntilComplete(hashes.writeAll({}));
  EXPECT_FALSE(boxFileExists());

  // With "|9" this makes a key of 314 characters, more than a single length byte could count.
  const std::string longPath = "/photos/" + std::string(300, 'n') + ".jpg";
  runUntilComplete(hashes.writeAll({{"/photos/Trip/a.jpg|512", {kHash, 1200, {}}},
                                    {"/photos/b.jpg|7", {}},
                                    {longPath + "|9", {kHash, 4000, 3000}}}));
  EXPECT_EQ(box()->get(std::string("/photos/Trip/a.jpg|512")), BoxValue(std::string("0123456789abcdef|1200x0")));
  EXPECT_EQ(box()->get(std::string("/photos/b.jpg|7")), BoxValue(std::string("")));

  // A listing twice reads its key once; a changed size is another file.
  const auto read =
      runUntilComplete(hashes.readAll({item("/photos/Trip/a.jpg", 512), item("/photos/Trip/a.jpg", 512),
                                       item("/photos/b.jpg", 7), item("/photos/b.jpg", 8), item(longPath, 9)}));
  // Five items give three entries: the key "/photos/b.jpg|8" was not written and is left out,
  // while "/photos/b.jpg|7" comes back with its default record.
  EXPECT_EQ(read, (std::map<std::string, MediaHashRecord>{{"/photos/Trip/a.jpg|512", {kHash, 1200, {}}},
                                                          {"/photos/b.jpg|7", {}},
                                                          {longPath + "|9", {kHash, 4000, 3000}}}));

  // A value that does not decode counts as not hashed and stays.
  runUntilComplete(box()->put(std::string("/photos/c.jpg|1"), BoxValue(std::string("0123456789abcdef"))));
  EXPECT_TRUE(runUntilComplete(hashes.readAll({item("/photos/c.jpg", 1)})).empty());
  EXPECT_TRUE(box()->contains(std::string("/photos/c.jpg|1")));
}

// The result of useThumbnailLevel tells whether the level changed: true for the first 2, false for
// 2 again, true for 4.
TEST_F(MediaHashRepositoryTest, AnotherThumbnailLevelClearsTheHashesOnce) {
  MediaHashRepository hashes(opener_);
  const std::map<std::string, MediaHashRecord> records = {{"/a.jpg|1", {kHash, {}, {}}}};
  const auto stored = [&] { return runUntilComplete(hashes.readAll({item("/a.jpg", 1)})).size(); };

  // Hashes of an unknown level are dropped; an empty store has nothing to drop.
  runUntilComplete(hashes.writeAll(records));
  EXPECT_TRUE(runUntilComplete(hashes.useThumbnailLevel(2)));
  EXPECT_EQ(stored(), 0u);
  runUntilComplete(hashes.writeAll(records));
  EXPECT_FALSE(runUntilComplete(hashes.useThumbnailLevel(2)));
  EXPECT_EQ(stored(), 1u);
  EXPECT_TRUE(runUntilComplete(hashes.useThumbnailLevel(4)));
  EXPECT_EQ(stored(), 0u);
  EXPECT_FALSE(runUntilComplete(hashes.useThumbnailLevel(4)));
  // The level sits beside the hashes under a key of its own and as a number, and is there after
  // the clearing.
  EXPECT_EQ(box()->get(std::string(MediaHashRepository::kThumbnailLevelKey)), BoxValue(4));

  // A new repository has seen no earlier call, so its false can only come from the level in the
  // box.
  MediaHashRepository fresh(opener_);
  EXPECT_FALSE(runUntilComplete(fresh.useThumbnailLevel(4)));
}

}  // namespace
}  // namespace lumarex
