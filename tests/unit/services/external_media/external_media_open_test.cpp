/*
 * Tests the record of a media file handed to the program from outside, from its creation to its
 * use. It is made from command line arguments or from a channel map, where names alone decide
 * whether it is an image or a video. onDisk() then looks at the real file, and toMediaItem() turns
 * the record into an album item with the file's size and time. The disk tests work in a temporary
 * folder and pass in a manual clock where the time matters.
 */
#include "services/external_media/external_media_open.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/manual_time.hpp"
#include "models/record_type_error.hpp"
#include "services/external_media/external_media_open_service.hpp"

namespace lumarex {

// Lets failed comparisons print the record readably. It has to stay outside the unnamed namespace:
// argument-dependent lookup finds it beside the type, and the service tests declare and link to
// this same definition.
void PrintTo(const ExternalMediaOpen& open, std::ostream* out) {
  *out << "{" << open.path() << ", " << open.fileName() << ", " << toString(open.mediaType()) << ", holdsOriginal "
       << open.holdsOriginal() << "}";
}

namespace {

using engine::Value;
using Moment = localtime::Moment;
namespace fs = std::filesystem;

constexpr auto image = AlbumMediaType::image;
constexpr auto video = AlbumMediaType::video;

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<ExternalMediaOpen> expected;
};

TEST(ExternalMediaCommandLineTest, TheFirstMediaArgumentThatIsNoOptionOpens) {
  // Arguments are tried in order, and the first one that is no option and has a media extension
  // wins. Anything starting with "-" is an option, even "--open=/a/b.jpg". The extension is
  // compared without regard to case but kept as typed, and a name such as ".jpg" has none. Records
  // from the command line have holdsOriginal set.
  const CommandLineCase cases[] = {
      {"options and non-media skipped, later files ignored",
       {"-v", "notes.txt", "IMG_1.JPG", "b.mp4"},
       ExternalMediaOpen("IMG_1.JPG", "IMG_1.JPG", image, true)},
      {"nothing", {}, std::nullopt},
      {"empty and option arguments", {"", "-", "--open=/a/b.jpg", "-x.png"}, std::nullopt},
      {"a hidden file without extension", {".jpg"}, std::nullopt},
      {"a hidden file in a folder",
       {"/home/u/.MP4", "clip.MkV"},
       ExternalMediaOpen("clip.MkV", "clip.MkV", video, true)},
      {"no media at all", {"notes.txt", "a.tar.gz", "photo.", "README"}, std::nullopt},
      {"a path that does not exist still opens",
       {"/no/such/folder/pic.Heic"},
       ExternalMediaOpen("/no/such/folder/pic.Heic", "pic.Heic", image, true)},
      {"RAW pictures are pictures", {"./shot.NEF"}, ExternalMediaOpen("./shot.NEF", "shot.NEF", image, true)},
      {"the extension must be in the last segment",
       {"/photos.jpg/list", "v/a.webm"},
       ExternalMediaOpen("v/a.webm", "a.webm", video, true)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExternalMediaOpenService::fromCommandLine(c.arguments), c.expected) << c.name;
  }
}

struct ReadCase {
  const char* name;
  Value map;
  std::optional<ExternalMediaOpen> expected;
};

TEST(ExternalMediaOpenTest, ReadsChannelMaps) {
  // The kind comes from the extension of the file name if that has one of a media type, otherwise
  // from the path: "a.png" decides for "/x/a.bin", while "Holiday" leaves it to "a.MP4". A missing
  // or null holdsOriginal reads as false. A record without a usable path or kind gives none
  // instead of throwing.
  const ReadCase cases[] = {
      {"the runner's message", Value::map({{"path", "/home/u/a.jpg"}, {"holdsOriginal", true}}),
       ExternalMediaOpen("/home/u/a.jpg", "a.jpg", image, true)},
      {"the file name decides first", Value::map({{"path", "/x/a.bin"}, {"fileName", "a.png"}}),
       ExternalMediaOpen("/x/a.bin", "a.png", image, false)},
      {"then the path", Value::map({{"path", "/x/a.MP4"}, {"fileName", "Holiday"}}),
       ExternalMediaOpen("/x/a.MP4", "Holiday", video, false)},
      {"an empty file name is the base name", Value::map({{"path", "/x/y/a.gif"}, {"fileName", ""}}),
       ExternalMediaOpen("/x/y/a.gif", "a.gif", image, false)},
      {"a file name that is no text is the base name", Value::map({{"path", "/x/a.gif"}, {"fileName", 3}}),
       ExternalMediaOpen("/x/a.gif", "a.gif", image, false)},
      {"holdsOriginal null", Value::map({{"path", "/x/a.mov"}, {"holdsOriginal", nullptr}}),
       ExternalMediaOpen("/x/a.mov", "a.mov", video, false)},
      {"holdsOriginal false", Value::map({{"path", "/x/a.mov"}, {"holdsOriginal", false}}),
       ExternalMediaOpen("/x/a.mov", "a.mov", video, false)},
      {"no media kind", Value::map({{"path", "/x/notes.txt"}, {"holdsOriginal", true}}), std::nullopt},
      {"neither name has a kind", Value::map({{"path", "/x/a.bin"}, {"fileName", "a.doc"}}), std::nullopt},
      {"empty path", Value::map({{"path", ""}, {"fileName", "a.jpg"}}), std::nullopt},
      {"path not a text", Value::map({{"path", 12}, {"fileName", "a.jpg"}}), std::nullopt},
      {"no path", Value::map({{"fileName", "a.jpg"}}), std::nullopt},
      {"not a map", Value("/x/a.jpg"), std::nullopt},
      {"null", Value(), std::nullopt},
      {"a record without a kind is none before its flag is read",
       Value::map({{"path", "/x/notes.txt"}, {"holdsOriginal", "yes"}}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExternalMediaOpen::fromJson(c.map), c.expected) << c.name;
  }
}

TEST(ExternalMediaOpenTest, AHoldsOriginalThatIsNoFlagIsAMalformedMessage) {
  // The path is a good one here, so reading gets as far as the flag. Even the number 1 is not
  // accepted as true.
  for (Value bad : {Value("yes"), Value(1), Value(Value::list({true}))}) {
    EXPECT_THROW(ExternalMediaOpen::fromJson(Value::map({{"path", "/x/a.jpg"}, {"holdsOriginal", bad}})),
                 RecordTypeError);
  }
}

class ExternalMediaItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("lumarex-external-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(ExternalMediaItemTest, AnExistingFileGivesItsSizeAndModificationTime) {
  fs::path file = dir_ / "p.jpg";
  std::ofstream(file) << std::string(1234, 'x');
  // 2020-09-13 12:26:40.123456789 UTC
  timespec times[2] = {{1600000000, 0}, {1600000000, 123456789}};
  // The first entry is the access time and the second the modification time, which is the one
  // checked. Its 123456789 nanoseconds are cut to 123456 microseconds, hence the expected
  // 1600000000123456.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ManualTime clock;

  // The shown name differs from the file's own name to tell the sources apart: id and path come
  // from the path, while fileName and relativePath take the shown name.
  const ExternalMediaOpen open(file.string(), "Shown name.jpg", image, true);
  AlbumMediaItem item = open.toMediaItem(clock);
  EXPECT_EQ(item.id, "__external__::" + file.string());
  EXPECT_EQ(item.albumId, "__external__");
  EXPECT_EQ(item.path, file.string());
  EXPECT_EQ(item.relativePath, "Shown name.jpg");
  EXPECT_EQ(item.fileName, "Shown name.jpg");
  EXPECT_EQ(item.type, image);
  EXPECT_EQ(item.sizeBytes, 1234);
  EXPECT_EQ(item.modifiedAt, Moment(std::chrono::microseconds(1600000000123456)));
  EXPECT_FALSE(item.takenAt);
  EXPECT_EQ(item.aspectRatio, 1.0);
  EXPECT_TRUE(item.tags.empty());
  EXPECT_FALSE(item.isFavorite);
}

TEST_F(ExternalMediaItemTest, AVanishedFileGivesSizeZeroAndTheCurrentTime) {
  fs::path file = dir_ / "clip.mp4";
  std::ofstream(file) << "data";
  const ExternalMediaOpen open(file.string(), "clip.mp4", video, false);
  // Removed only after the record was made, so the item must cope with a file that has gone in the
  // meantime.
  fs::remove(file);
  ManualTime clock;

  AlbumMediaItem item = open.toMediaItem(clock);
  EXPECT_EQ(item.sizeBytes, 0);
  // With no file to ask, the time comes from the clock that was passed in.
  EXPECT_EQ(item.modifiedAt, localtime::fromClock(clock.now()));
  EXPECT_EQ(item.type, video);
  EXPECT_EQ(item.id, "__external__::" + file.string());

  // Without an argument the system clock is used. Its time cannot be known exactly, so it is held
  // between two readings, both ends included.
  auto before = localtime::fromClock(std::chrono::system_clock::now());
  AlbumMediaItem onSystemClock = open.toMediaItem();
  auto after = localtime::fromClock(std::chrono::system_clock::now());
  EXPECT_GE(onSystemClock.modifiedAt, before);
  EXPECT_LE(onSystemClock.modifiedAt, after);
}

TEST_F(ExternalMediaItemTest, OnlyExistingRegularFilesPassByTheirCanonicalPath) {
  // The temporary folder may itself lie behind a link. Without resolving it first, the canonical
  // paths from onDisk() would not equal the expected ones.
  const fs::path real = fs::canonical(dir_);
  std::ofstream(real / "p.jpg") << "x";
  fs::create_directories(real / "sub");
  // A folder with a media extension passes the check by name, so only the look at the disk can
  // turn it away.
  fs::create_directories(real / "folder.jpg");
  fs::create_symlink(real / "p.jpg", real / "link.jpg");
  fs::create_symlink(real / "gone.jpg", real / "dangling.jpg");
  struct Case {
    const char* name;
    std::string argument;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"an absolute file", (real / "p.jpg").string(), (real / "p.jpg").string()},
      {"dot segments collapse", (real / "sub/../p.jpg").string(), (real / "p.jpg").string()},
      {"a link resolves to its file", (real / "link.jpg").string(), (real / "p.jpg").string()},
      {"a URL opens nothing", "http://host/x.mp4", std::nullopt},
      {"a file URL opens nothing", "file://" + (real / "p.jpg").string(), std::nullopt},
      {"a missing file", (real / "none.jpg").string(), std::nullopt},
      {"a dangling link", (real / "dangling.jpg").string(), std::nullopt},
      {"a folder", (real / "folder.jpg").string(), std::nullopt},
      {"a device", "/dev/null.jpg", std::nullopt},
  };
  for (const auto& c : cases) {
    auto open = ExternalMediaOpenService::fromCommandLine({c.argument});
    // Every argument here has a media extension, so the command line accepts them all. This shows
    // that the rejections below come from onDisk() alone.
    ASSERT_TRUE(open) << c.name;
    auto checked = open->onDisk();
    EXPECT_EQ(checked ? std::optional(checked->path()) : std::nullopt, c.expected) << c.name;
    if (checked) {
      // Only the path is resolved. For link.jpg the path becomes that of p.jpg, but the name stays
      // "link.jpg".
      EXPECT_EQ(checked->fileName(), open->fileName()) << c.name;
      EXPECT_TRUE(checked->holdsOriginal()) << c.name;
    }
  }
  // The character device itself, as the kind test would let it through by
  // the file name a link gives it.
  fs::create_symlink("/dev/zero", real / "zero.mp4");
  // The link exists and has a media name, but it leads to a device and not to a regular file.
  EXPECT_FALSE(ExternalMediaOpen((real / "zero.mp4").string(), "zero.mp4", video, true).onDisk());
}

TEST(ExternalMediaOpenItemIdTest, IdAndAlbumOfAPath) {
  // The file need not exist, as id and album are built from the path alone.
  AlbumMediaItem item = ExternalMediaOpen("/home/u/p.jpg", "p.jpg", image, true).toMediaItem();
  EXPECT_EQ(item.id, "__external__::/home/u/p.jpg");
  EXPECT_EQ(item.albumId, "__external__");
}

}  // namespace
}  // namespace lumarex
