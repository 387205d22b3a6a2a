// Media details through the real worker and the real libmpv.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>

#include "core/async.hpp"
#include "media/metadata/media_value_format.hpp"
#include "services/media_details/local_media_details_loader.hpp"
#include "unit/media/metadata/iptc_bytes.hpp"
#include "unit/media/metadata/media_test_support.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using testing_iptc::dataSet;
using testing_iptc::jpegWithIptc;
using testing_media::TempDir;

const localtime::Moment kRecordedModified{std::chrono::microseconds(1'600'000'000'000'000)};
const localtime::Moment kRecordedTaken{std::chrono::microseconds(1'500'000'000'000'000)};

LocalMediaSource sourceFor(const std::filesystem::path& path, bool isVideo = false) {
  return LocalMediaSource{
      .fileName = path.filename().string(),
      .path = path.string(),
      .recordedSizeBytes = 1234,
      .recordedModifiedAt = kRecordedModified,
      .takenAt = kRecordedTaken,
      .isVideo = isVideo,
  };
}

const LocalMediaMetadataSection* section(const LocalMediaDetails& details, LocalMediaMetadataSectionKind kind) {
  for (const auto& s : details.sections) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

class LocalMediaDetailsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_NUMERIC, "C"); }
  // The metadata wait ends as soon as the player knows the file; the long
  // cap only keeps a slow (sanitizer) build from missing it.
  LocalMediaDetails load(const LocalMediaSource& source, bool sections = true,
                         std::chrono::milliseconds deadline = kImageDetailsDeadline) {
    return runUntilComplete(loadPlatformLocalMediaDetails(source, sections, deadline, 10s));
  }
  TempDir dir;
};

TEST_F(LocalMediaDetailsTest, JpegWithExifAndIptc) {
  const auto jpeg = testing_media::readFile(testing_media::fixture("dated_II.jpg"));
  const auto path = dir.path() / "photo.jpg";
  testing_media::writeFile(path, jpegWithIptc({dataSet(2, 25, "beach"), dataSet(2, 25, "beach"),
                                               dataSet(2, 90, "Z\xFCrich"), dataSet(2, 200, "x")},
                                              jpeg));
  const auto details = load(sourceFor(path));
  EXPECT_EQ(details.camera, "Acme One");
  EXPECT_EQ(details.exposure, "1/250");
  EXPECT_EQ(details.taken, localtime::fromLocal({.year = 2023, .month = 1, .day = 5, .hour = 10, .minute = 15}));
  // No pixel size in the EXIF: the header gives it.
  EXPECT_EQ(details.width, 16);
  EXPECT_EQ(details.height, 12);
  EXPECT_EQ(details.sizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(path)));
  ASSERT_EQ(details.sections.size(), 2u);
  EXPECT_EQ(details.sections[0].entries.at("Image Make"), "Acme");
  const auto* iptc = section(details, LocalMediaMetadataSectionKind::iptc);
  ASSERT_NE(iptc, nullptr);
  EXPECT_EQ(iptc->entries,
            (std::map<std::string, std::string>{{"City", "Zürich"}, {"Keywords", "beach"}, {"Record 2:200", "x"}}));

  const auto summary = load(sourceFor(path), false);
  EXPECT_TRUE(summary.sections.empty());
  EXPECT_EQ(summary.camera, "Acme One");
}

TEST_F(LocalMediaDetailsTest, IptcDateWhenExifHasNone) {
  const auto path = dir.path() / "iptc.jpg";
  testing_media::writeFile(path, jpegWithIptc({dataSet(2, 55, "20190704"), dataSet(2, 60, "183005+0200")},
                                              testing_media::readFile(testing_media::fixture("no_app1.jpg"))));
  const auto details = load(sourceFor(path));
  EXPECT_EQ(details.taken,
            localtime::fromLocal({.year = 2019, .month = 7, .day = 4, .hour = 18, .minute = 30, .second = 5}));
}

TEST_F(LocalMediaDetailsTest, FallbackForMissingFileAndWorkerPastItsDeadline) {
  const auto missing = load(sourceFor(dir.path() / "gone.jpg"));
  EXPECT_EQ(missing, fallbackMediaDetails(sourceFor(dir.path() / "gone.jpg"), 1234, kRecordedModified));

  const auto path = dir.path() / "photo.jpg";
  std::filesystem::copy_file(testing_media::fixture("dated_II.jpg"), path);
  const auto late = load(sourceFor(path), true, 1ms);
  EXPECT_EQ(late.camera, std::nullopt);
  EXPECT_TRUE(late.sections.empty());
  EXPECT_EQ(late.taken, kRecordedTaken);
  EXPECT_EQ(late.sizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

TEST_F(LocalMediaDetailsTest, VideoStreamsOfTheMp4Clip) {
  const auto clip = std::filesystem::path(LUMAREX_VIDEO_FIXTURES) / "clip_1080p.mp4";
  const auto details = load(sourceFor(clip, true));
  EXPECT_EQ(details.width, 1920);
  EXPECT_EQ(details.height, 1080);
  EXPECT_EQ(details.videoCodec, "h264");
  EXPECT_EQ(details.audioCodec, "aac");
  EXPECT_EQ(details.frameRate, "25 fps");
  EXPECT_EQ(details.duration, 2s);
  EXPECT_EQ(details.taken, kRecordedTaken);
  ASSERT_EQ(details.sections.size(), 2u);
  EXPECT_EQ(details.sections[0].kind, LocalMediaMetadataSectionKind::videoStream);
  EXPECT_EQ(details.sections[0].entries.at("Codec"), "h264");
  EXPECT_EQ(details.sections[1].kind, LocalMediaMetadataSectionKind::audioStream);
  EXPECT_EQ(details.sections[1].entries.at("Codec"), "aac");
}

TEST_F(LocalMediaDetailsTest, EdlTextNamedMp4OpensNothingElse) {
  const auto other = dir.path() / "other.mp4";
  std::filesystem::copy_file(std::filesystem::path(LUMAREX_VIDEO_FIXTURES) / "clip_1080p.mp4", other);
  // Any read moves an access time that lies before the modification time.
  struct timespec times[2] = {{1'000'000'000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  const auto edl = dir.path() / "list.mp4";
  testing_media::writeFile(edl, "# mpv EDL v0\n" + other.string() + ",0,1\n");
  const auto details = load(sourceFor(edl, true));
  EXPECT_EQ(details.width, std::nullopt);
  EXPECT_EQ(details.videoCodec, std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(other.c_str(), &info), 0);
  EXPECT_EQ(info.st_atim.tv_sec, 1'000'000'000);
}

TEST(MediaValueFormat, Table) {
  using namespace metadata;
  EXPECT_EQ(formatBitrate(999), "999 bps");
  EXPECT_EQ(formatBitrate(1500), "2 kbps");
  EXPECT_EQ(formatBitrate(8'200'000), "8.2 Mbps");
  EXPECT_EQ(formatBitrate(0), std::nullopt);
  EXPECT_EQ(formatFrameRate(29.97), "30 fps");
  EXPECT_EQ(formatFrameRate(7.5), "7.50 fps");
  EXPECT_EQ(formatFrameRate(-1), std::nullopt);
  EXPECT_EQ(formatAspect(1.7777), "1.778");
  EXPECT_EQ(formatDimensions(1920, 1080), "1920 x 1080");
  EXPECT_EQ(formatDimensions(1920, 0), std::nullopt);
}

}  // namespace
}  // namespace lumarex
