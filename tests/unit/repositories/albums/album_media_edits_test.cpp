/*
 * Checks photo edits against real files in temporary albums: rotating, flipping, cropping,
 * resizing, and the reads that go with them. A test writes a photo, wraps its path in an
 * AlbumMediaItem by hand, runs the repository's coroutine to its end, then compares the bytes and
 * the folder's full list of names. Refused edits are read from the MediaTransformException they
 * throw. The read-only folder case needs a user other than root, so one test starts another in a
 * child process, which an environment variable switches on.
 */
#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "media/image/image_byte_transforms.hpp"
#include "unit/media/image/image_test_support.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"
#include "unit/repositories/albums/child_test_run.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::repeat;
using testing::writeFile;

// Only its presence counts: without it the child test skips itself, so an ordinary run of the
// whole suite does not run that test in the parent's process.
constexpr const char* kChildVariable = "LUMAREX_EDITS_CHILD_FOLDER";

class MediaEditsTest : public testing::AlbumStoreTest {
 protected:
  // The item is built from the path alone, so the file need not exist, which the missing-file case
  // relies on. The album id stays "a" even for a photo in album "L"; the path is what points at
  // the file.
  AlbumMediaItem itemAt(const std::string& path) {
    AlbumMediaItem item;
    item.albumId = "a";
    item.path = path;
    item.fileName = fs::path(path).filename().string();
    item.relativePath = item.fileName;
    item.id = albumMediaItemId("a", item.relativePath);
    return item;
  }

  // Hidden names are included, so a temporary file left behind by an edit breaks the comparison
  // just as a wrong photo name does.
  std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  // An edit that wrongly succeeds is recorded as a test failure here, and the returned `failed`
  // matches none of the values the callers expect. Exceptions of other types pass through to the
  // test.
  MediaTransformFailure failureOf(const std::function<void()>& edit) {
    try {
      edit();
    } catch (const MediaTransformException& e) {
      return e.failure();
    }
    ADD_FAILURE() << "no MediaTransformException";
    return MediaTransformFailure::failed;
  }
};

TEST_F(MediaEditsTest, RotatingAJpegInPlaceRewritesOnlyItsHeader) {
  const std::string original = testing::encodedImage(64, 48);
  writeFile(album("A") + "/p.jpg", original);
  const auto item = itemAt(album("A") + "/p.jpg");
  EXPECT_EQ(run(repository_->readMediaPixelSize(item)), (MediaPixelSize{64, 48}));

  const auto outcome = run(repository_->transformMediaItem(item, MediaTransform::rotateRight, false));
  EXPECT_EQ(outcome, (AlbumMediaTransformOutcome{item.path, MediaTransformMethod::losslessHeader, false, false}));
  const std::string written = readFile(item.path);
  // The first two bytes are the JPEG start marker. Everything after them must reappear unchanged
  // at the end of the new file, so the orientation can only have been added in between.
  EXPECT_TRUE(written.ends_with(original.substr(2))) << "the compressed image data changed";
  EXPECT_EQ(testing::exiftool(written)["IFD0:Orientation"], 6);
  // The stored pixels are still 64 by 48; the size read back is swapped because orientation 6 is a
  // quarter turn.
  EXPECT_EQ(run(repository_->readMediaPixelSize(item)), (MediaPixelSize{48, 64}));
  EXPECT_EQ(namesIn(album("A")), (std::set<std::string>{"p.jpg"}));
}

TEST_F(MediaEditsTest, EditedHeifBecomesANewJpegBesideIt) {
  const std::string heif = testing::fixture("edit_sideways.heic");
  ASSERT_FALSE(heif.empty());
  writeFile(album("A") + "/IMG.HEIC", heif);
  const auto item = itemAt(album("A") + "/IMG.HEIC");

  // The last argument asks for an edit in place, yet a HEIF still gets a new file and its own
  // bytes stay as they were.
  auto outcome = run(repository_->transformMediaItem(item, MediaTransform::rotateLeft, false));
  EXPECT_EQ(outcome.path, album("A") + "/IMG_2.jpg");
  EXPECT_TRUE(outcome.isNewFile);
  EXPECT_TRUE(outcome.formatChanged);
  EXPECT_EQ(readFile(item.path), heif);
  const std::string jpeg = readFile(outcome.path);
  ASSERT_GE(jpeg.size(), 3u);
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");

  // This edit starts from the HEIC again. IMG_2.jpg is now taken, so the result goes to IMG_3.jpg.
  outcome = run(repository_->resizeMediaItem(item, 20, 30, false));
  EXPECT_EQ(outcome.path, album("A") + "/IMG_3.jpg");
  EXPECT_EQ(readImageSize(readFile(outcome.path)), (MediaPixelSize{20, 30}));
  EXPECT_EQ(readFile(item.path), heif);
  EXPECT_EQ(namesIn(album("A")), (std::set<std::string>{"IMG.HEIC", "IMG_2.jpg", "IMG_3.jpg"}));
}

TEST_F(MediaEditsTest, HeifIsReadThroughItsDisplayProxy) {
  const std::string proxy = testing::encodedImage(30, 20);
  writeFile(home_ / "proxies/p.jpg", proxy);
  writeFile(album("A") + "/IMG.heif", testing::fixture("edit_sideways.heic"));
  writeFile(album("A") + "/x.jpg", testing::encodedImage(8, 8));
  std::vector<std::string> asked;
  repository_->setDisplayPathResolver([&](std::string path) -> Task<std::optional<std::string>> {
    asked.push_back(path);
    co_return home_ / "proxies/p.jpg";
  });
  EXPECT_EQ(run(repository_->readMediaBytes(itemAt(album("A") + "/IMG.heif"))), proxy);
  EXPECT_EQ(run(repository_->readMediaPixelSize(itemAt(album("A") + "/IMG.heif"))), (MediaPixelSize{30, 20}));
  EXPECT_NE(run(repository_->readMediaBytes(itemAt(album("A") + "/x.jpg"))), proxy);
  // One call for each of the two HEIF reads; the plain JPEG is read without asking the resolver.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(MediaEditsTest, NewImagesTakeTheFirstFreeSuffixFittedToTheNameLimit) {
  writeFile(album("A") + "/a.jpg", testing::encodedImage(16, 16));
  const auto item = itemAt(album("A") + "/a.jpg");
  EXPECT_EQ(run(repository_->transformMediaItem(item, MediaTransform::flipHorizontal, true)).path,
            album("A") + "/a_2.jpg");
  // The suffix is counted from the source name, so with a_2.jpg taken the crop becomes a_3.jpg.
  EXPECT_EQ(run(repository_->cropMediaItem(item, 0, 0, 8, 8, true)).path, album("A") + "/a_3.jpg");
  EXPECT_EQ(readImageSize(readFile(album("A") + "/a_3.jpg")), (MediaPixelSize{8, 8}));

  const struct {
    const char* name;
    const char* expected;
  } names[] = {{"noext", "noext_2"}, {".hidden", ".hidden_2"}, {"a.b.png", "a.b_2.png"}};
  // None of these names exist in the album, yet each gets "_2": the bare name is not tried first.
  // A leading dot starts no extension, and only the last dot splits "a.b.png".
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(repository_->suffixedDestinationPath(item, c.name)), album("A") + "/" + c.expected);
  }

  // A name already at the limit keeps its extension and suffix whole.
  const std::string longName = repeat("é", 124) + "xyz.jpg";
  // 124 two-byte letters, "xyz" and ".jpg" make 248 + 3 + 4 = 255 bytes. With "_2" it would be
  // 257, so the stem has to lose at least two bytes, and the cut must not fall inside a letter.
  ASSERT_EQ(longName.size(), 255u);
  writeFile(album("A") + "/" + longName, testing::encodedImage(16, 16));
  const auto outcome =
      run(repository_->transformMediaItem(itemAt(album("A") + "/" + longName), MediaTransform::rotate180, true));
  const std::string written = fs::path(outcome.path).filename().string();
  EXPECT_LE(written.size(), 255u);
  EXPECT_TRUE(written.ends_with("_2.jpg")) << written;
  EXPECT_TRUE(g_utf8_validate(written.data(), static_cast<gssize>(written.size()), nullptr));
  EXPECT_TRUE(fs::exists(outcome.path));
}

TEST_F(MediaEditsTest, UnreadableAndTooLargeEditsChangeNothing) {
  writeFile(album("A") + "/empty.jpg", "");
  writeFile(album("A") + "/big.jpg", testing::encodedImage(100, 90));
  const auto big = itemAt(album("A") + "/big.jpg");
  const std::string before = readFile(big.path);
  EXPECT_EQ(failureOf([&] {
              run(repository_->transformMediaItem(itemAt(album("A") + "/empty.jpg"), MediaTransform::rotate180, false));
            }),
            MediaTransformFailure::unreadable);
  EXPECT_EQ(failureOf([&] {
              run(repository_->transformMediaItem(itemAt(album("A") + "/gone.jpg"), MediaTransform::rotate180, false));
            }),
            MediaTransformFailure::unreadable);
  // The source is only 100 by 90; it is the requested 90 million pixels that are refused.
  EXPECT_EQ(failureOf([&] { run(repository_->resizeMediaItem(big, 10000, 9000, false)); }),
            MediaTransformFailure::tooLarge);
  EXPECT_EQ(readFile(big.path), before);
  EXPECT_EQ(namesIn(album("A")), (std::set<std::string>{"empty.jpg", "big.jpg"}));
}

// --- A folder the user may not write: as an unprivileged user. ---

bool runChild(const std::string& childTest, std::vector<std::string> wrapper) {
  return testing::runTestInChild(childTest, kChildVariable, "1", std::move(wrapper));
}

// A suite name of its own lets the parent test pick out exactly this test for the child process.
class MediaEditsChild : public MediaEditsTest {};

TEST_F(MediaEditsChild, ReadOnlyFolderRefusesEdits) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs inside MediaEditsPermissions.ReadOnlyFolder";
  // Root ignores the folder's permission bits, so the edits would succeed and prove nothing.
  ASSERT_NE(::geteuid(), 0u);
  const std::string original = testing::encodedImage(16, 16);
  writeFile(album("L") + "/p.jpg", original);
  fs::permissions(album("L"), fs::perms::owner_write, fs::perm_options::remove);
  const auto item = itemAt(album("L") + "/p.jpg");
  // Only the folder loses its write bit, not the photo, and the edit in place must be refused as
  // well as the new file.
  for (const bool intoNew : {false, true}) {
    SCOPED_TRACE(intoNew);
    EXPECT_EQ(failureOf([&] { run(repository_->transformMediaItem(item, MediaTransform::rotateLeft, intoNew)); }),
              MediaTransformFailure::notAllowed);
  }
  EXPECT_EQ(readFile(item.path), original);
  EXPECT_EQ(namesIn(album("L")), (std::set<std::string>{"p.jpg"}));
  // Deleting the photo needs this bit on its folder. The checks above are EXPECTs, which carry on
  // after a mismatch, so the bit is restored then too.
  fs::permissions(album("L"), fs::perms::owner_write, fs::perm_options::add);
}

TEST(MediaEditsPermissions, ReadOnlyFolder) {
  std::vector<std::string> wrapper;
  // Root gives up its user, group and supplementary groups before the child starts. Any other user
  // needs no wrapper.
  if (::geteuid() == 0) wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  EXPECT_TRUE(runChild("MediaEditsChild.ReadOnlyFolderRefusesEdits", wrapper));
}

}  // namespace
}  // namespace lumarex
