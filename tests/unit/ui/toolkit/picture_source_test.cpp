// The picture source over a fake thumbnail cache and a real decoded-image
// cache, with real files: which file serves a request, what happens to files
// that cannot be decoded, stopping, and answers from memory.
#include "ui/toolkit/picture_source.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

#include "core/async.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "support/wait.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::ui {
namespace {

namespace fs = std::filesystem;

// Reads the raw pixels, so the surface is flushed first to bring pending drawing into memory. The
// stride counts bytes per row and may exceed the width, hence the step in bytes before the cast to
// 32-bit pixels. Red sits in bits 16 to 23; for a 90 × 60 surface the pixel read is row 30, column
// 45.
int redAtCentre(const DecodedImageCache::Surface& surface) {
  surface->flush();
  const auto* row = surface->get_data() + surface->get_stride() * (surface->get_height() / 2);
  const auto pixel = reinterpret_cast<const std::uint32_t*>(row)[surface->get_width() / 2];
  return int((pixel >> 16) & 0xFF);
}

class PictureSourceTest : public ::testing::Test {
 protected:
  // No decode may still run on a worker when the test ends.
  void TearDown() override {
    // Runs before the members are destroyed, while the cache can still be asked. The wait is an
    // expectation, so a decode that hangs fails the test.
    EXPECT_TRUE(testing::waitFor([&] { return memory_.pending() == 0; }));
  }

  // Starts the request; the task runs until it is destroyed or has ended.
  std::unique_ptr<Task<Picture>> start(PictureRequest request) {
    // The task does nothing until start(); the caller must keep the pointer, because letting go of
    // it ends the request.
    auto task = std::make_unique<Task<Picture>>(source_.request(std::move(request)));
    task->start();
    return task;
  }
  Picture finish(Task<Picture>& task) {
    // An ASSERT cannot be used in a function that returns a value. After a timeout result() is
    // still called on an unfinished task.
    EXPECT_TRUE(testing::waitFor([&] { return task.done(); }));
    return task.result();
  }

  // Red by default, so that redAtCentre tells this picture from a blue one; JPEG is lossy, which
  // is why tests compare with a bound such as 180 rather than with 220.
  std::string jpeg(const std::string& name, int width, int height, std::vector<double> colour = {220, 20, 20}) {
    testing::writeJpeg(dir_ / name, width, height, 1, std::move(colour));
    return (dir_ / name).string();
  }

  testing::ScratchDir dir_;
  testing::FakeThumbnailCache thumbnails_;
  DecodedImageCache memory_{64u << 20};
  // Built from the two caches above, so it has to be declared after them; it is then also
  // destroyed before them.
  PictureSource source_{thumbnails_, memory_};
};

TEST_F(PictureSourceTest, TheThumbnailIsDecodedIntoTheBoxWhileTheDisplayFileIsLookedUpAlongside) {
  // Blue, while the thumbnail is red: the centre pixel shows which of the two was decoded.
  const std::string photo = jpeg("photo.jpg", 400, 300, {20, 20, 220});
  const std::string thumbnail = jpeg("thumb.jpg", 160, 120);
  auto task = start({.path = photo, .box = {90, 60, true}, .fileBox = DecodeBox{200, 0}});
  // Both lookups are checked before either is answered, which proves that neither waits for the
  // other. The display request is never answered in this test, and the picture arrives all the
  // same.
  EXPECT_EQ(thumbnails_.thumbnailRequests, std::vector<std::string>{photo});
  EXPECT_EQ(thumbnails_.displayRequests, std::vector<std::string>{photo});
  thumbnails_.answerThumbnail(photo, thumbnail);
  const Picture picture = finish(*task);
  ASSERT_TRUE(picture.surface);
  EXPECT_EQ(picture.from, Picture::From::thumbnail);
  EXPECT_EQ(picture.file, thumbnail);
  EXPECT_FALSE(picture.failed);
  EXPECT_FALSE(picture.ready);
  // The surface takes the whole box: a 160 × 120 picture merely fitted into it would be 80 × 60.
  EXPECT_EQ(picture.surface->get_width(), 90);
  EXPECT_EQ(picture.surface->get_height(), 60);
  EXPECT_GT(redAtCentre(picture.surface), 180);
  EXPECT_EQ(memory_.count(), 1u);
}

// Without a thumbnail: what each kind of file shows.
struct FallbackCase {
  // Becomes the test's name once other characters are replaced, so two cases must not end up
  // alike.
  const char* name;
  const char* file;
  // The display cache's answer for it; unset: never answered.
  std::optional<std::optional<std::string>> display;
  // Whether the request asks for a thumbnail. If it does, the answer is that there is none.
  bool thumbnail;
  // Whether the request allows decoding a full file; without it an ordinary picture ends with no
  // surface and no failure.
  bool fileBox;
  // Surface and failed are separate outcomes: both false means there is nothing to show, yet
  // nothing went wrong.
  bool surface;
  bool failed;
  // Found by googletest through argument-dependent lookup; a failing case is then reported by
  // name.
  friend void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }
};

// Joins the fixture with the parameter for TEST_P. Each case gets a new fixture, hence its own
// folder and caches.
class PictureSourceFallback : public PictureSourceTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(PictureSourceFallback, WithoutAThumbnail) {
  const FallbackCase& c = GetParam();
  const fs::path file = dir_ / c.file;
  // JPEG data goes into every file, whatever its extension, so differences between a.jpg, b.heic
  // and c.mp4 come from the name and not from the contents.
  testing::writeJpeg(file, 300, 200);
  auto task = start({.path = file.string(),
                     .thumbnail = c.thumbnail,
                     .box = {64, 64, true},
                     .fileBox = c.fileBox ? std::optional(DecodeBox{150, 0}) : std::nullopt});
  if (c.thumbnail) thumbnails_.answerThumbnail(file.string(), std::nullopt);
  // The outer optional says whether to answer at all. Where it is unset, a source that waited for
  // the display file would run into the timeout in finish().
  if (c.display) {
    // Strips the outer optional only: an empty inner one is passed on as the answer that no
    // display file exists.
    std::optional<std::string> answer = *c.display;
    // A proxy written beside it.
    if (answer) answer = jpeg(*answer, 300, 200);
    thumbnails_.answerDisplay(file.string(), answer);
  }
  const Picture picture = finish(*task);
  EXPECT_EQ(bool(picture.surface), c.surface);
  EXPECT_EQ(picture.failed, c.failed);
  if (c.surface) {
    EXPECT_EQ(picture.from, Picture::From::file);
    // The width comes from fileBox (150), not from the 64 × 64 thumbnail box, so the file was
    // decoded with its own limit.
    EXPECT_EQ(picture.surface->get_width(), 150);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureSourceFallback,
    ::testing::Values(
        // An ordinary picture is its own display file: no wait for the answer.
        FallbackCase{"the picture itself", "a.jpg", std::nullopt, true, true, true, false},
        FallbackCase{"the picture itself, no thumbnail asked", "a.jpg", std::nullopt, false, true, true, false},
        FallbackCase{"a HEIF file's proxy", "b.heic", std::optional<std::string>("proxy.jpg"), true, true, true, false},
        FallbackCase{"a HEIF file without a proxy fails", "b.heic", std::optional<std::string>(), true, true, false,
                     true},
        // A video without a frame keeps its placeholder.
        FallbackCase{"a video", "c.mp4", std::nullopt, true, true, false, false},
        FallbackCase{"the thumbnail only", "a.jpg", std::nullopt, true, false, false, false}),
    [](const auto& info) {
      // Test names cannot hold spaces or punctuation: "a HEIF file's proxy" becomes
      // "a_HEIF_file_s_proxy".
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(PictureSourceTest, AMissingOrCorruptFileFailsWithoutACrash) {
  const std::string photo = jpeg("photo.jpg", 400, 300);
  // The length is given explicitly: four escaped bytes plus the ten characters of " cut short"
  // make 14.
  testing::writeBytes(dir_ / "broken.jpg", std::string("\xFF\xD8\xFF\xE0 cut short", 14));
  // A thumbnail that cannot be decoded.
  auto broken = start({.path = photo, .box = {64, 64, true}, .fileBox = DecodeBox{150, 0}});
  thumbnails_.answerThumbnail(photo, (dir_ / "broken.jpg").string());
  const Picture fromBroken = finish(*broken);
  EXPECT_FALSE(fromBroken.surface);
  // The photo itself is decodable and has a fileBox, yet it is not tried: an undecodable thumbnail
  // fails the request.
  EXPECT_TRUE(fromBroken.failed);
  EXPECT_EQ(fromBroken.from, Picture::From::thumbnail);
  // A file that is gone, without a thumbnail.
  const std::string gone = (dir_ / "gone.jpg").string();
  auto missing = start({.path = gone, .box = {64, 64, true}, .fileBox = DecodeBox{150, 0}});
  thumbnails_.answerThumbnail(gone, std::nullopt);
  const Picture fromMissing = finish(*missing);
  EXPECT_FALSE(fromMissing.surface);
  EXPECT_TRUE(fromMissing.failed);
  // Neither failure leaves an entry in the cache.
  EXPECT_EQ(memory_.count(), 0u);
}

TEST_F(PictureSourceTest, AStopBeforeTheDecodeEndsTheRequestUndecoded) {
  const std::string photo = jpeg("photo.jpg", 400, 300);
  const std::string thumbnail = jpeg("thumb.jpg", 160, 120);
  std::stop_source view;
  auto task = start({.path = photo, .box = {64, 64, true}, .stop = view.get_token()});
  thumbnails_.answerThumbnail(photo, thumbnail);
  // The answer resumes the request in a later loop step: stopped before.
  view.request_stop();
  ASSERT_TRUE(testing::waitFor([&] { return task->done(); }));
  // A stop is not reported as a failed picture: result() throws, so callers must expect Cancelled.
  EXPECT_THROW(task->result(), Cancelled);
  EXPECT_EQ(memory_.count(), 0u);
}

TEST_F(PictureSourceTest, ARequestDestroyedWhileItDecodesLeavesNothingRunning) {
  // Large files keep the decode busy long enough for the wait below to see it pending.
  const std::string photo = jpeg("photo.jpg", 3000, 2000);
  const std::string thumbnail = jpeg("thumb.jpg", 3000, 2000);
  auto task = start({.path = photo, .box = {}});
  thumbnails_.answerThumbnail(photo, thumbnail);
  // Without this wait the task could be destroyed before its decode began, and the test would
  // prove nothing.
  ASSERT_TRUE(testing::waitFor([&] { return memory_.pending() == 1; }));
  task.reset();
  EXPECT_TRUE(testing::waitFor([&] { return memory_.pending() == 0; }));
}

TEST_F(PictureSourceTest, ADecodedPictureIsAnsweredFromMemoryWithoutDecodingAgain) {
  const std::string photo = jpeg("photo.jpg", 400, 300);
  const fs::path thumbnail = dir_ / "thumb.jpg";
  testing::writeJpeg(thumbnail, 160, 120, 1, {220, 20, 20});
  // Answered ahead of the requests; this one answer serves all three.
  thumbnails_.answerThumbnail(photo, thumbnail.string());
  auto first = start({.path = photo, .box = {80, 60, true}});
  const Picture decoded = finish(*first);
  ASSERT_TRUE(decoded.surface);
  EXPECT_FALSE(decoded.ready);
  // Another picture under the same name: a decode would show it.
  testing::writeJpeg(thumbnail, 160, 120, 1, {20, 20, 220});
  auto second = start({.path = photo, .box = {80, 60, true}});
  const Picture remembered = finish(*second);
  EXPECT_TRUE(remembered.ready);
  // Compares the handles, so it must be the very same surface and not just equal pixels.
  EXPECT_EQ(remembered.surface, decoded.surface);
  EXPECT_GT(redAtCentre(remembered.surface), 180);
  EXPECT_EQ(memory_.count(), 1u);
  // Another box is another decode.
  auto third = start({.path = photo, .box = {40, 30, true}});
  const Picture smaller = finish(*third);
  EXPECT_FALSE(smaller.ready);
  EXPECT_EQ(smaller.surface->get_width(), 40);
  // The box is part of what identifies an entry, and the smaller decode does not replace the
  // first.
  EXPECT_EQ(memory_.count(), 2u);
}

}  // namespace
}  // namespace lumarex::ui
