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

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << '"' << c.path << "\" -> " << (!c.kind ? "none" : *c.kind == AlbumMediaType::image ? "image" : "video");
}

class MediaTypeForPathTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(MediaTypeForPathTest, JudgesByTheLowerCasedExtensionOfTheBaseName) {
  EXPECT_EQ(mediaTypeForPath(GetParam().path), GetParam().kind) << GetParam().path;
}

constexpr auto image = AlbumMediaType::image;
constexpr auto video = AlbumMediaType::video;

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
  auto check = [&](const auto& list, AlbumMediaType kind) {
    for (std::string_view ext : list) {
      EXPECT_EQ(mediaTypeForPath("/x/name" + std::string(ext)), kind) << ext;
      EXPECT_EQ(mediaTypeForPath("/x/NAME" + utf16::toUpper(ext)), kind) << ext;
      ++count;
    }
  };
  check(kAlbumImageExtensions, image);
  check(kRawImageExtensions, image);
  check(kAlbumVideoExtensions, video);
  EXPECT_EQ(count, 37);
}

TEST(MediaKindsTest, ExtensionAndBaseName) {
  EXPECT_EQ(pathExtension("A.JpEg"), std::optional<std::string>(".jpeg"));
  EXPECT_EQ(pathExtension("photo."), std::optional<std::string>("."));
  EXPECT_EQ(pathExtension(".nomedia"), std::nullopt);
  EXPECT_EQ(pathExtension("/a.b/c"), std::nullopt);
  EXPECT_EQ(pathBaseName("/a/b.jpg"), "b.jpg");
  EXPECT_EQ(pathBaseName("/a/b.jpg//"), "b.jpg");
  EXPECT_EQ(pathBaseName("b.jpg"), "b.jpg");
  EXPECT_EQ(pathBaseName("//"), "/");
  EXPECT_EQ(pathBaseName(""), "");
}

TEST(MediaKindsTest, MimeTypeAndRawOfEveryExtensionInAnyCase) {
  struct Row {
    std::string_view extension;
    std::string_view mime;
    bool raw;
  };
  const Row rows[] = {
      {".jpg", "image/jpeg", false},
      {".jpeg", "image/jpeg", false},
      {".png", "image/png", false},
      {".gif", "image/gif", false},
      {".webp", "image/webp", false},
      {".heic", "image/heic", false},
      {".heif", "image/heif", false},
      {".bmp", "image/bmp", false},
      {".tif", "image/tiff", false},
      {".tiff", "image/tiff", false},
      {".cr2", "image/x-canon-cr2", true},
      {".cr3", "image/x-canon-cr3", true},
      {".crw", "image/x-canon-crw", true},
      {".nef", "image/x-nikon-nef", true},
      {".nrw", "image/x-nikon-nrw", true},
      {".arw", "image/x-sony-arw", true},
      {".srf", "image/x-sony-srf", true},
      {".sr2", "image/x-sony-sr2", true},
      {".dng", "image/x-adobe-dng", true},
      {".raf", "image/x-fuji-raf", true},
      {".orf", "image/x-olympus-orf", true},
      {".rw2", "image/x-panasonic-rw2", true},
      {".pef", "image/x-pentax-pef", true},
      {".srw", "image/x-samsung-srw", true},
      {".raw", "image/x-raw", true},
      {".rwl", "image/x-leica-rwl", true},
      {".3fr", "image/x-hasselblad-3fr", true},
      {".iiq", "image/x-phaseone-iiq", true},
      {".x3f", "image/x-sigma-x3f", true},
      {".mp4", "video/mp4", false},
      {".mov", "video/quicktime", false},
      {".m4v", "video/x-m4v", false},
      {".avi", "video/x-msvideo", false},
      {".mkv", "video/x-matroska", false},
      {".webm", "video/webm", false},
      {".3gp", "video/3gpp", false},
      {".mts", "video/mp2t", false},
  };
  ASSERT_EQ(std::size(rows), 37u);
  for (const Row& row : rows) {
    for (const std::string& name :
         {"/x/a" + std::string(row.extension), "/x/A" + utf16::toUpper(row.extension),
          "b" + std::string(row.extension.substr(0, 2)) + utf16::toUpper(row.extension.substr(2))}) {
      EXPECT_EQ(mimeTypeForPath(name), std::optional<std::string_view>(row.mime)) << name;
      EXPECT_EQ(isRawImagePath(name), row.raw) << name;
    }
  }
  for (const char* other : {"", "/", ".jpg", "photo.", "a.avif", "a.jpg.txt", "noext", "/a.cr2/x"}) {
    EXPECT_EQ(mimeTypeForPath(other), std::nullopt) << other;
    EXPECT_FALSE(isRawImagePath(other)) << other;
  }
}

}  // namespace
}  // namespace lumarex
