// The frame extractor against the real libmpv with no video output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <vips/vips8>

#include "../metadata/media_test_support.hpp"
#include "core/async.hpp"
#include "media/video/video_frame_extractor.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using testing_media::TempDir;

// The build must define LUMAREX_VIDEO_FIXTURES as a string literal naming the directory of the
// clips.
std::filesystem::path video(const char* name) {
  return std::filesystem::path(LUMAREX_VIDEO_FIXTURES) / name;
}

struct JpegSize {
  int width = 0;
  int height = 0;
};

JpegSize jpegSize(const std::filesystem::path& path) {
  auto image = vips::VImage::new_from_file(path.c_str());
  return {image.width(), image.height()};
}

// The access time set well before the modification time, so that any read
// of the file moves it (relatime updates an access time older than mtime).
void ageAccessTime(const std::filesystem::path& path) {
  struct timespec times[2];
  times[0].tv_sec = 1'000'000'000;
  times[0].tv_nsec = 0;
  // Entry 0 is the access time and entry 1 the modification time. Leaving the second as it is
  // keeps it at the moment of the copy, far later than the 2001 access time.
  times[1].tv_nsec = UTIME_OMIT;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t accessTime(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_atim.tv_sec;
}

class FrameExtractor : public ::testing::Test {
 protected:
  // Builds a fresh extractor for each call and blocks until its coroutine ends. The side bounds
  // the longer edge of the result; the deadline goes to the extractor's constructor, not to the
  // call.
  bool extract(const std::filesystem::path& source, const std::filesystem::path& out, int side = 320,
               std::chrono::milliseconds deadline = 10s) {
    PlayerVideoFrameExtractor extractor(deadline);
    return runUntilComplete(extractor.extractFrame(source, out, side, 80));
  }
  TempDir dir;
};

TEST_F(FrameExtractor, Gives320By180JpegOf1080pClip) {
  const auto out = dir.path() / "frame.jpg";
  ASSERT_TRUE(extract(video("clip_1080p.mp4"), out));
  const auto size = jpegSize(out);
  // 1920 x 1080 shrinks by 6 to fit 320, so the height is 1080 / 6 = 180.
  EXPECT_EQ(size.width, 320);
  EXPECT_EQ(size.height, 180);
}

TEST_F(FrameExtractor, TurnsTheFrameOfARotatedClip) {
  const auto out = dir.path() / "frame.jpg";
  ASSERT_TRUE(extract(video("rotated_90.mp4"), out));
  const auto size = jpegSize(out);
  // The rotation swaps the sides, so the bound of 320 falls on the height.
  EXPECT_EQ(size.width, 180);
  EXPECT_EQ(size.height, 320);
}

TEST_F(FrameExtractor, FailsWithoutLeavingAFile) {
  // A stale file at the output is removed as well.
  for (const char* name : {"audio_only.mp4", "truncated.mp4"}) {
    SCOPED_TRACE(name);
    const auto out = dir.path() / "frame.jpg";
    // Without a file already in place, the check below would also pass for an extractor that
    // merely writes nothing.
    testing_media::writeFile(out, "stale");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(extract(video(name), out, 320, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s + 2s);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_FALSE(extract(video("clip_1080p.mp4"), dir.path() / "zero.jpg", 0));
  EXPECT_FALSE(extract(dir.path() / "missing.mp4", dir.path() / "missing.jpg"));
}

TEST_F(FrameExtractor, EdlTextNamedMp4OpensNothingElse) {
  const auto other = dir.path() / "other.mp4";
  std::filesystem::copy_file(video("clip_1080p.mp4"), other);
  // The copy has just been made, so its modification time is now. The reference time is read back
  // only after this change.
  ageAccessTime(other);
  const time_t before = accessTime(other);
  const auto edl = dir.path() / "playlist.mp4";
  // The text is an mpv edit list that names the other clip from second 0 for 1 second. Were it
  // followed, the grab would read that clip and could succeed.
  testing_media::writeFile(edl, "# mpv EDL v0\n" + other.string() + ",0,1\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(extract(edl, dir.path() / "frame.jpg"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
  // A failed grab alone doesn't tell whether the other clip was opened on the way; the unmoved
  // access time is the evidence that it wasn't read.
  EXPECT_EQ(accessTime(other), before);
}

TEST_F(FrameExtractor, TwoGrabsAskedAtOnceBothSucceed) {
  PlayerVideoFrameExtractor first;
  PlayerVideoFrameExtractor second;
  // The coroutine reaches the extractors and the directory through this closure, so the closure
  // must stay alive until runUntilComplete returns.
  auto both = [&]() -> Task<std::pair<bool, bool>> {
    auto a = first.extractFrame(video("clip_1080p.mp4"), dir.path() / "a.jpg", 160, 80);
    auto b = second.extractFrame(video("rotated_90.mp4"), dir.path() / "b.jpg", 160, 80);
    // Both grabs are started before the first wait, so that they can overlap.
    a.start();
    b.start();
    const bool bOk = co_await std::move(b);
    const bool aOk = co_await std::move(a);
    co_return std::pair{aOk, bOk};
  };
  const auto [a, b] = runUntilComplete(both());
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(jpegSize(dir.path() / "a.jpg").width, 160);
  EXPECT_EQ(jpegSize(dir.path() / "b.jpg").height, 160);
}

TEST(RawFrameLayout, PicksTheFirstCandidateThatFits) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::vector<FrameSize> candidates;
    std::optional<FrameLayout> layout;
  };
  const std::size_t row = 1920 * 4;
  // The row length is the byte count divided by the candidate's height. It must come out whole,
  // reach width * 4 and exceed it by at most 255. For the second candidate, 6220800 / 1080 = 5760:
  // too short for 1920 (7680), exact for 1440.
  const Case cases[] = {
      {"tight rows", row * 1080, {{1920, 1080}}, FrameLayout{1920, 1080, row}},
      {"rows padded by 64", (row + 64) * 1080, {{1920, 1080}}, FrameLayout{1920, 1080, row + 64}},
      {"padding of 255 is the most", (row + 255) * 1080, {{1920, 1080}}, FrameLayout{1920, 1080, row + 255}},
      {"padding of 256 is refused", (row + 256) * 1080, {{1920, 1080}}, std::nullopt},
      {"second candidate", 1440 * 4 * 1080, {{1920, 1080}, {1440, 1080}}, FrameLayout{1440, 1080, 1440 * 4}},
      {"zero candidates skipped", 4 * 4 * 2, {{0, 0}, {4, 2}}, FrameLayout{4, 2, 16}},
      {"height does not divide", row * 1080 + 1, {{1920, 1080}}, std::nullopt},
      {"rows too short", row * 1080, {{1921, 1080}}, std::nullopt},
      {"no candidates", 16, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawFrameLayout(c.bytes, c.candidates), c.layout) << c.name;
  }
}

TEST(EncodeVideoFrameThumbnail, ScalesTurnsAndRefusesShortInput) {
  // 8 x 4 pixels, rows padded by 8 bytes, B, G, R, A.
  const int width = 8, height = 4;
  // 32 bytes of pixels and 8 of padding give 40 a row, 160 in all.
  const std::size_t stride = width * 4 + 8;
  std::vector<std::uint8_t> pixels(stride * height, 0x80);
  // Dereferences the optional unchecked, so each use needs the ASSERT_TRUE before it.
  auto sizeOf = [](const std::optional<std::vector<std::uint8_t>>& jpeg) {
    auto image = vips::VImage::new_from_buffer(jpeg->data(), jpeg->size(), "");
    return std::pair{image.width(), image.height()};
  };
  // The bound of 100 is above both sides and the frame keeps its 8 x 4: small frames are not
  // enlarged.
  auto plain = encodeVideoFrameThumbnail(pixels, width, height, stride, 100, 80, 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(sizeOf(plain), std::pair(8, 4));
  auto scaled = encodeVideoFrameThumbnail(pixels, width, height, stride, 4, 80, 0);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(sizeOf(scaled), std::pair(4, 2));
  auto turned = encodeVideoFrameThumbnail(pixels, width, height, stride, 100, 80, -90);
  ASSERT_TRUE(turned);
  EXPECT_EQ(sizeOf(turned), std::pair(4, 8));
  // Three rows are 120 of the 160 bytes needed. In the next call a stride of 31 is below the 32
  // bytes of pixels in a row. Both are refused.
  EXPECT_FALSE(encodeVideoFrameThumbnail(std::span(pixels).first(stride * 3), width, height, stride, 100, 80, 0));
  EXPECT_FALSE(encodeVideoFrameThumbnail(pixels, width, height, width * 4 - 1, 100, 80, 0));
}

}  // namespace
}  // namespace lumarex
