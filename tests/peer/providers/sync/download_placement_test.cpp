/*
 * Checks where a downloaded file lands in the album when its name is free, already taken or
 * unusable. Each test writes the local files it needs, gives the fixture's place a manifest row,
 * the record of an earlier sync if there is one, and the downloaded bytes, then compares the
 * returned path with the folder. An empty result means nothing was placed. An unchanged synced
 * copy is replaced and identical bytes are adopted, while a differing local file keeps its name
 * and the download is numbered.
 */
#include "providers/sync/download_placement.hpp"

#include <gtest/gtest.h>

#include "peer/providers/sync/download_fixture.hpp"

namespace lumarex::testing {
namespace {

TEST_F(DownloadTest, ANewRowIsCopiedIntoTheAlbumUnderItsName) {
  const auto placed = place(row("IMG_1.jpg", "remote"), std::nullopt, "remote");
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, inAlbum("IMG_1.jpg"));
  EXPECT_EQ(read(*placed), "remote");
}

TEST_F(DownloadTest, AnUnchangedSyncedCopyIsReplacedInPlace) {
  write(inAlbum("IMG_1.jpg"), "old");
  const SyncMediaRecord record = synced(inAlbum("IMG_1.jpg"), "old");
  const auto placed = place(row("IMG_1.jpg", "newer"), record, "newer");
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, inAlbum("IMG_1.jpg"));
  EXPECT_EQ(read(*placed), "newer");
  // The single name shows that the replacement left neither a numbered copy nor a temporary file.
  EXPECT_EQ(namesIn(*album.directoryPath), std::vector<std::string>{"IMG_1.jpg"});
}

// Each case leaves the local file as it is and lands the download beside it.
TEST_F(DownloadTest, ALocalFileThatIsNotTheSyncedCopyIsNeverOverwritten) {
  struct Case {
    const char* name;
    // The content the record says was synced, and the local content.
    const char* synced;
    const char* local;
    // The local file is changed right after its hash is taken.
    bool editAfterHash;
    bool boundByName;
  };
  // The first file differs in length and content. The second matches when hashed and changes just
  // afterwards. The third has the same three-byte length as "old" and a matching fingerprint, so
  // only its content gives it away.
  const Case cases[] = {
      {"edited.jpg", "old", "edited locally", false, false},
      {"racing.jpg", "old", "old", true, false},
      {"bound.jpg", "old", "oth", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = inAlbum(c.name);
    const std::string id = "m" + std::to_string(++n);
    // The fingerprint is taken of the file as it was synced, or, for a file
    // bound by name and size, of that other photo itself.
    write(path, c.boundByName ? c.local : c.synced);
    const SyncMediaRecord record = synced(path, c.synced, id);
    write(path, c.local);
    files.afterHash = nullptr;
    if (c.editAfterHash)
      files.afterHash = [path](const std::string& hashed) {
        // Edits only the file under test; the hook is told which path was hashed and ignores
        // others.
        if (hashed == path) write(path, "edited during the hash");
      };
    const auto placed = place(row(c.name, "newer", id), record, "newer");
    files.afterHash = nullptr;
    ASSERT_TRUE(placed);
    const SplitFileName parts = splitFileName(c.name);
    // For "edited.jpg" the parts are "edited" and ".jpg", giving "edited (2).jpg".
    EXPECT_EQ(*placed, inAlbum(parts.base + " (2)" + parts.extension));
    EXPECT_EQ(read(*placed), "newer");
    EXPECT_NE(read(path), "newer");
    expectKeptAsNewLocalItem(path);
  }
}

TEST_F(DownloadTest, AnIdenticalFileAlreadyThereIsAdoptedAndOneOfOtherBytesIsNot) {
  write(inAlbum("IMG_1.jpg"), "same bytes");
  // Ten bytes, as long as "same bytes", so comparing sizes is not enough to refuse the adoption.
  write(inAlbum("IMG_2.jpg"), "othr bytes");
  EXPECT_EQ(place(row("IMG_1.jpg", "same bytes"), std::nullopt, "same bytes"), inAlbum("IMG_1.jpg"));
  const auto second = place(row("IMG_2.jpg", "same bytes"), std::nullopt, "same bytes");
  EXPECT_EQ(second, inAlbum("IMG_2 (2).jpg"));
  EXPECT_EQ(read(inAlbum("IMG_2.jpg")), "othr bytes");
}

TEST_F(DownloadTest, NamesTheScanWouldNotListPlaceNothingAndExcludeTheRow) {
  for (const char* name : {"..", "a/b", "", "../x.jpg", ".x.jpg"}) {
    SCOPED_TRACE(name);
    OwedDownload owed;
    owed.item = row(name, "bytes");
    // The row is owed beforehand to show that excluding it also ends the debt.
    state.putOwedDownload("m1", owed);
    EXPECT_EQ(place(row(name, "bytes"), std::nullopt, "bytes"), std::nullopt);
    EXPECT_TRUE(namesIn(*album.directoryPath).empty());
    ASSERT_TRUE(state.excludedRows().contains("m1"));
    EXPECT_EQ(state.excludedRows().at("m1").reason, ExcludedReason::unlistableName);
    EXPECT_FALSE(state.owedDownloads().contains("m1"));
  }
}

TEST_F(DownloadTest, AwkwardNamesAreSanitisedIntoTheAlbumFolder) {
  const std::string controls = std::string("a\x01\x1f") + "b.jpg";
  // 304 bytes with the extension, so it has to be shortened to fit the 255 checked below.
  const std::string longName = std::string(300, 'n') + ".jpg";
  for (const std::string& name : {std::string("a/b.jpg"), controls, longName}) {
    SCOPED_TRACE(name.substr(0, 20));
    const auto placed = place(row(name, "bytes"), std::nullopt, "bytes");
    ASSERT_TRUE(placed);
    // The slash in "a/b.jpg" must not turn into a subfolder.
    EXPECT_EQ(fs::path(*placed).parent_path(), fs::path(*album.directoryPath));
    EXPECT_LE(fs::path(*placed).filename().string().size(), 255U);
    EXPECT_EQ(read(*placed), "bytes");
  }
}

}  // namespace
}  // namespace lumarex::testing
