/*
 * Checks how export names are built and compared: folder names from album titles, numbered
 * variants for taken names, target paths, save names and the test for a plain file name. Most
 * tests are tables of strings that touch no disk. The last one builds a temporary folder, because
 * comparing paths through symbolic links needs real links.
 */
#include "services/export/export_naming.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "services/export/media_export_service.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

TEST(ExportNamingTest, SanitiseFolderName) {
  // Spaces are trimmed at both ends and dots at the end, while separators and control characters
  // turn into underscores one for one, so a leading tab becomes "_" instead of vanishing. Device
  // names get a prefix only when they are the whole name: "com1" does, "com10" and "con.txt" do
  // not. The string with a NUL needs its explicit length, or it would end after "a".
  const std::pair<std::string, std::string> cases[] = {
      {"a/b:c", "a_b_c"},
      {"<>:\"/\\|?*", "_________"},
      {"  Trip 2023 . . ", "Trip 2023"},
      {"\u00a0\u3000Trip\u2003", "Trip"},
      {"...", ""},
      {"   ", ""},
      {"", ""},
      {"Nul", "_Nul"},
      {"com1", "_com1"},
      {"LPT9", "_LPT9"},
      {"com10", "com10"},
      {"con.txt", "con.txt"},
      {"a\tb", "a_b"},
      {std::string("a\0b", 3), "a_b"},
      {"\tname", "_name"},
      {"Été ☀", "Été ☀"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(sanitiseFolderName(name), expected) << name;
}

TEST(ExportNamingTest, NumberedExportPath) {
  // The number goes before the last dot of the last segment. A leading dot marks a hidden name,
  // not an extension, and the dot in the folder of "/x.d/a" is passed over.
  const std::tuple<std::string, int, std::string> cases[] = {
      {"/x/IMG_1.jpg", 2, "/x/IMG_1 (2).jpg"},
      {"/x/.hidden", 2, "/x/.hidden (2)"},
      {"/x/a.tar.gz", 3, "/x/a.tar (3).gz"},
      {"/x/README", 12, "/x/README (12)"},
      {"C:\\x\\a.jpg", 2, "C:\\x\\a (2).jpg"},
      {"/x.d/a", 2, "/x.d/a (2)"},
      {"a.jpg", 2, "a (2).jpg"},
  };
  for (const auto& [path, n, expected] : cases) EXPECT_EQ(numberedExportPath(path, n), expected) << path;
}

TEST(ExportNamingTest, SubfoldersAndTargetPaths) {
  using Folders = std::vector<std::string>;
  EXPECT_EQ(exportSubfolders(""), Folders{});
  EXPECT_EQ(exportSubfolders("a.jpg"), Folders{});
  EXPECT_EQ(exportSubfolders("2023/june/a.jpg"), (Folders{"2023", "june"}));
  EXPECT_EQ(exportSubfolders("/2023//./../x/a.jpg"), (Folders{"2023", "x"}));
  EXPECT_EQ(exportTargetPath("Trip", "/out/", "a.jpg", {"2023", "..", ""}), "/out/Trip/2023/a.jpg");
  EXPECT_EQ(exportTargetPath("", "/out", "a.jpg"), "/out/a.jpg");
  // The title ".." and the folder "..." sanitise to nothing and add no level, while "a/b" becomes
  // the single level "a_b".
  EXPECT_EQ(exportTargetPath("..", "/out", "a.jpg", {"...", "a/b"}), "/out/a_b/a.jpg");
}

TEST(ExportNamingTest, SaveNamesAndExtensions) {
  // The source's extension is appended only when the chosen name has none of its own.
  EXPECT_EQ(exportSavePath("/home/u/copy", "IMG_1.HEIC"), "/home/u/copy.HEIC");
  EXPECT_EQ(exportSavePath("/home/u/copy.png", "IMG_1.HEIC"), "/home/u/copy.png");
  EXPECT_EQ(exportSavePath("/home/u.d/copy", "README"), "/home/u.d/copy");
  EXPECT_EQ(exportSavePath("/home/u/.copy", ".hidden"), "/home/u/.copy");
  EXPECT_EQ(exportProposedName("???"), "___");
  EXPECT_EQ(exportProposedName(". "), "export");
  EXPECT_EQ(exportProposedName("IMG_1.jpg"), "IMG_1.jpg");
  EXPECT_EQ(MediaExportService::extensionOf("a.HEIC"), "HEIC");
  EXPECT_EQ(MediaExportService::extensionOf("a."), std::nullopt);
  EXPECT_EQ(MediaExportService::extensionOf(".bashrc"), std::nullopt);
  EXPECT_EQ(MediaExportService::extensionOf("a"), std::nullopt);
}

TEST(ExportNamingTest, PlainFileNames) {
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a/b", "../a.jpg", "/etc/passwd", std::string("a\0b", 3)}) {
    EXPECT_FALSE(isPlainExportFileName(bad)) << bad;
  }
  for (std::string good : {"a.jpg", "...", ".hidden", "a\\b", "a b"}) EXPECT_TRUE(isPlainExportFileName(good)) << good;
}

TEST(ExportNamingTest, SameExportPath) {
  // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/lumarex-same-XXXXXX";
  fs::path dir = mkdtemp(pattern);
  std::ofstream(dir / "c.jpg") << "x";
  fs::create_directory_symlink(dir, dir / "link-dir");
  fs::create_symlink(dir / "c.jpg", dir / "link.jpg");

  EXPECT_TRUE(isSameExportPath("/a/b/../c.jpg", "/a/c.jpg"));
  EXPECT_TRUE(isSameExportPath("/a//./c.jpg/", "/a/c.jpg"));
  EXPECT_FALSE(isSameExportPath("/a/C.jpg", "/a/c.jpg"));
  EXPECT_TRUE(isSameExportPath((dir / "link.jpg").string(), (dir / "c.jpg").string()));
  // The file new.jpg does not exist, so the two paths can only match by resolving the linked
  // parent folder.
  EXPECT_TRUE(isSameExportPath((dir / "link-dir/new.jpg").string(), (dir / "new.jpg").string()));
  EXPECT_FALSE(isSameExportPath((dir / "link-dir/new.jpg").string(), (dir / "c.jpg").string()));
  EXPECT_FALSE(isSameExportPath("/nonexistent/x/a.jpg", "/nonexistent/y/a.jpg"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumarex
