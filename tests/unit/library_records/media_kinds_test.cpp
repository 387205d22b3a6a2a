/*
 * Checks how a path is sorted into image, video or no kind. A table of paths goes through
 * mediaTypeForPath, with an empty optional standing for no kind. A second test walks the extension
 * lists themselves, so an entry that is listed but not recognised shows up. The last test pins the
 * two string helpers apart from the lists, at the edges where dots and slashes decide the result.
 */
#include "models/media_kinds.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/utf16.hpp"

namespace lumarex {
namespace {

struct KindCase {
  std::string path;
  std::optional<AlbumMediaType> kind;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case. The
// empty optional is tested first, since *c.kind on it would be undefined.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << '"' << c.path << "\" -> " << (!c.kind ? "none" : *c.kind == AlbumMediaType::image ? "image" : "video");
}

class MediaTypeForPathTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(MediaTypeForPathTest, JudgesByTheLowerCasedExtensionOfTheBaseName) {
  EXPECT_EQ(mediaTypeForPath(GetParam().path), GetParam().kind) << GetParam().path;
}

constexpr auto image = AlbumMediaType::image;
constexpr auto video = AlbumMediaType::video;

// In "..jpg" the last dot is at index 1, so it starts an extension although the name also begins
// with a dot.
INSTANTIATE_TEST_SUITE_P(Paths, MediaTypeForPathTest,
                         ::testing::Values(KindCase{"IMG_1.JPG", image}, KindCase{"img_1.jpg", image},
                                           KindCase{"/a/b/c.JpEg", image}, KindCase{"shot.CR2", image},
                                           KindCase{"raw.x3f", image}, KindCase{"clip.MOV", video},
                                           KindCase{"/v/x.tar.MKV", video}, KindCase{"/a/.hidden/x.mp4", video},
                                           KindCase{"..jpg", image},
                                           // no extension, or the leading dot of a hidden file only
                                           KindCase{".jpg", std::nullopt}, KindCase{"/home/u/.MP4", std::nullopt},
                                           KindCase{"photo.", std::nullopt}, KindCase{"noext", std::nullopt},
                                           KindCase{"", std::nullopt}, KindCase{"/", std::nullopt},
                                           // the dot must be in the last segment
                                           KindCase{"/photos.jpg/readme", std::nullopt},
                                           // formats that are not listed
                                           KindCase{"a.avif", std::nullopt}, KindCase{"a.jxl", std::nullopt},
                                           KindCase{"a.mpg", std::nullopt}, KindCase{"a.jpg.txt", std::nullopt},
                                           KindCase{"a.jpg ", std::nullopt}));

TEST(MediaKindsTest, EveryListedExtensionInAnyCaseHasItsKind) {
  int count = 0;
  // Takes the list as auto, so that lists of different types or lengths fit.
  auto check = [&](const auto& list, AlbumMediaType kind) {
    for (std::string_view ext : list) {
      // The entry is appended as it stands, so it has to bring its own dot.
      EXPECT_EQ(mediaTypeForPath("/x/name" + std::string(ext)), kind) << ext;
      EXPECT_EQ(mediaTypeForPath("/x/NAME" + utf16::toUpper(ext)), kind) << ext;
      ++count;
    }
  };
  check(kAlbumImageExtensions, image);
  check(kRawImageExtensions, image);
  check(kAlbumVideoExtensions, video);
  // Adding or removing an extension fails here until the number is changed too. It also keeps an
  // emptied list from passing with no checks made.
  EXPECT_EQ(count, 37);
}

TEST(MediaKindsTest, ExtensionAndBaseName) {
  EXPECT_EQ(pathExtension("A.JpEg"), std::optional<std::string>(".jpeg"));
  // A final dot counts as an extension of its own, which no kind matches; hence "photo." has none
  // in the table above.
  EXPECT_EQ(pathExtension("photo."), std::optional<std::string>("."));
  EXPECT_EQ(pathExtension(".nomedia"), std::nullopt);
  EXPECT_EQ(pathExtension("/a.b/c"), std::nullopt);
  EXPECT_EQ(pathBaseName("/a/b.jpg"), "b.jpg");
  EXPECT_EQ(pathBaseName("/a/b.jpg//"), "b.jpg");
  EXPECT_EQ(pathBaseName("b.jpg"), "b.jpg");
  // Trailing slashes are dropped, but a path of nothing else keeps one.
  EXPECT_EQ(pathBaseName("//"), "/");
  EXPECT_EQ(pathBaseName(""), "");
}

}  // namespace
}  // namespace lumarex
