#include "screen_logic/book/book_photo_sources.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "core/async.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class BookPhotoSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("book-photo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string& name) {
    const fs::path path = dir / name;
    std::ofstream(path) << "picture";
    return path.string();
  }

  // The display path of a file is the file itself, as for a JPEG; every
  // question is counted.
  BookPhotoSources sources{[this](std::string path) -> Task<std::optional<std::string>> {
    ++lookups;
    co_return path;
  }};
  fs::path dir;
  int lookups = 0;
};

TEST(BookPhotoKey, IsPathBarWidth) {
  EXPECT_EQ(bookPhotoKey("/a/b.jpg", 0), "/a/b.jpg|0");
  EXPECT_EQ(bookPhotoKey("/a/b.jpg", 1127), "/a/b.jpg|1127");
  EXPECT_EQ(bookPhotoKey("/a/b.jpg", -1), "/a/b.jpg|-1");
}

TEST(BookPhotoMemo, DropsTheOldestOnceFull) {
  BookPhotoMemo memo;
  for (int i = 0; i < 128; ++i) memo.remember(bookPhotoKey("/p" + std::to_string(i), 0), {"/p", i});
  memo.remember(bookPhotoKey("/p5", 0), {"/again", 5});  // replaced in place, still the sixth oldest
  EXPECT_EQ(memo.size(), 128u);
  ASSERT_TRUE(memo.find("/p0|0"));

  memo.remember("/p128|0", {"/p", 128});
  EXPECT_EQ(memo.size(), 128u);
  EXPECT_FALSE(memo.find("/p0|0"));
  EXPECT_TRUE(memo.find("/p1|0"));
  EXPECT_TRUE(memo.find("/p128|0"));
  EXPECT_EQ(memo.find("/p5|0")->path, "/again");
}

TEST_F(BookPhotoSourcesTest, AMemoHitReadsNoFileAndANewWidthFindsADeletedFileMissing) {
  const std::string path = write("a.jpg");
  EXPECT_FALSE(sources.ifReady(800, path));
  const auto first = runUntilComplete(sources.resolve(800, path));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (BookPhotoSource{path, 800}));
  EXPECT_EQ(lookups, 1);

  fs::remove(path);
  EXPECT_EQ(sources.ifReady(800, path), first);
  EXPECT_EQ(lookups, 1);

  EXPECT_FALSE(runUntilComplete(sources.resolve(640, path)));
  EXPECT_FALSE(sources.ifReady(640, path)) << "a failure is not remembered";
}

TEST_F(BookPhotoSourcesTest, WidthZeroDecodesAtFullSizeAndEmptyPathsFindNothing) {
  const std::string path = write("b.jpg");
  const auto full = runUntilComplete(sources.resolve(0, path));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->decodeWidth, 0);
  EXPECT_TRUE(sources.memo().find(path + "|0"));
  EXPECT_FALSE(runUntilComplete(sources.resolve(100, "")));
  EXPECT_EQ(lookups, 1);
}

TEST_F(BookPhotoSourcesTest, AFileWithoutADisplayCopyIsMissing) {
  BookPhotoSources none{[](std::string) -> Task<std::optional<std::string>> { co_return std::nullopt; }};
  EXPECT_FALSE(runUntilComplete(none.resolve(100, write("c.heic"))));
}

// The book closes while a picture's source is being looked up: the lookup
// ends with nothing and leaves the destroyed sources alone (the sanitizer
// build sees any touch).
TEST_F(BookPhotoSourcesTest, SourcesDestroyedWhileALookupWaitsAreNotTouched) {
  const std::string path = write("d.jpg");
  // Destroyed while the display path is asked for, or (when that answers at
  // once) while the file is looked at on a worker.
  const std::pair<const char*, BookPhotoSources::DisplayPath> cases[] = {
      {"display path waits",
       [](std::string p) -> Task<std::optional<std::string>> {
         co_await yieldToLoop();
         co_return p;
       }},
      {"file check waits", [](std::string p) -> Task<std::optional<std::string>> { co_return p; }},
  };
  for (const auto& [label, displayPath] : cases) {
    SCOPED_TRACE(label);
    auto owned = std::make_unique<BookPhotoSources>(displayPath);
    bool answered = false;
    std::optional<BookPhotoSource> answer{BookPhotoSource{"unset", -1}};
    auto ask = [](BookPhotoSources& sources, std::string file, bool& done,
                  std::optional<BookPhotoSource>& out) -> Task<void> {
      out = co_await sources.resolve(100, std::move(file));
      done = true;
    };
    spawn(ask(*owned, path, answered, answer));
    ASSERT_FALSE(answered);
    owned.reset();
    while (!answered) iterateCurrentContext(true);
    EXPECT_FALSE(answer);
  }
}

}  // namespace
}  // namespace lumarex
