/*
 * Pins down the text rules for album names: turning arbitrary input into one file or folder name,
 * choosing a title that is not taken, and recognising UUIDs and other programs' library folders.
 * The tests call the functions with literal strings and compare exact results.
 */
#include "media/library/album_names.hpp"

#include <gtest/gtest.h>

namespace lumarex {
namespace {

struct NameCase {
  std::string input;
  std::string file;
  std::string directory;
};

// GoogleTest finds this by argument-dependent lookup; the trace in the loop then shows the failing
// input.
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << '"' << c.input << '"';
}

TEST(AlbumNamesTest, NamesFromOutsideStayOneSegmentInsideTheirFolder) {
  // The directory form also replaces dots: in "../../etc/passwd" the file name keeps its four
  // dots, while the folder name starts with six underscores.
  const NameCase cases[] = {
      {"", "asset", "asset"},
      {"   ", "asset", "asset"},
      {".", "asset", "asset"},
      {"..", "asset", "asset"},
      {" .. ", "asset", "asset"},
      {std::string("a\0b", 3), "asset", "asset"},
      {"../../etc/passwd", ".._.._etc_passwd", "______etc_passwd"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j", "a_b_c_d_e_f_g_h_i_j"},
      {"  Summer 2024.jpg ", "Summer 2024.jpg", "Summer 2024_jpg"},
      {"...", "...", "___"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const std::string file = sanitizeFileName(c.input);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_NE(file, "..");
    EXPECT_NE(file, ".");
    EXPECT_EQ(sanitizeDirectoryName(c.input), c.directory);
  }
  EXPECT_EQ(sanitizeDirectoryName(" . "), "asset");
  // The flag adds the check for reserved Windows device names.
  EXPECT_EQ(sanitizeFileName("con.txt", true), "_con.txt");
}

TEST(AlbumNamesTest, TitlesAreMadeUniqueIgnoringCase) {
  EXPECT_EQ(normalizedAlbumTitle("  "), "Album");
  EXPECT_EQ(uniqueAlbumTitle({}, " Trip "), "Trip");
  EXPECT_EQ(uniqueAlbumTitle({"TRIP"}, "trip"), "trip (2)");
  // Numbers 2 and 3 are taken in other spellings, so 4 is the first free one.
  EXPECT_EQ(uniqueAlbumTitle({"Trip", "trip (2)", "TRIP (3)"}, "Trip"), "Trip (4)");
  EXPECT_EQ(uniqueAlbumTitle({"ÄPFEL"}, "äpfel"), "äpfel (2)");
}

TEST(AlbumNamesTest, UuidNamesAndOtherProgramsPackages) {
  EXPECT_TRUE(isCanonicalUuid("0a1b2c3d-0000-4000-8000-00000000000a"));
  EXPECT_TRUE(isCanonicalUuid("0A1B2C3D-0000-4000-8000-00000000000A"));
  // One digit short, then a wrong separator, then a letter that is not hexadecimal.
  EXPECT_FALSE(isCanonicalUuid("0a1b2c3d-0000-4000-8000-00000000000"));
  EXPECT_FALSE(isCanonicalUuid("0a1b2c3d_0000-4000-8000-00000000000a"));
  EXPECT_FALSE(isCanonicalUuid("0a1b2c3d-0000-4000-8000-00000000000g"));
  EXPECT_TRUE(isOtherProgramLibraryFolder("Old.PhotosLibrary"));
  EXPECT_TRUE(isOtherProgramLibraryFolder("x.lrcat-data "));
  EXPECT_TRUE(isOtherProgramLibraryFolder(" Photo Booth Library"));
  EXPECT_FALSE(isOtherProgramLibraryFolder("Photos Library 2024"));
}

}  // namespace
}  // namespace lumarex
