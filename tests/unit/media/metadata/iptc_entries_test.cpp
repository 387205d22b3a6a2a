/*
 * Checks the readers of embedded image details on byte strings built in memory and on files in a
 * temporary folder. The IPTC tests wrap hand-made data sets with jpegWithIptc, pass them to
 * readIptcEntries and look up the resulting map by name. The later tests cover the camera and
 * pixel count texts, and how much of a file readImageDetailsBytes takes in.
 */
#include "media/metadata/iptc_entries.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "iptc_bytes.hpp"
#include "media/metadata/image_details_parse.hpp"
#include "media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using testing_iptc::dataSet;
using testing_iptc::jpegWithIptc;

TEST(IptcEntries, Latin1TextIsReadAsLatin1AndUtf8AfterTheMarker) {
  const std::string latin1 = dataSet(2, 90, "Br\xFCssel");
  // Without a marker each value is judged by its bytes: a lone FC is not valid UTF-8 and becomes
  // ü, while C3 AB is valid and stays ë.
  const auto plain = readIptcEntries(jpegWithIptc({latin1, dataSet(2, 101, "Belgi\xC3\xAB")}));
  EXPECT_EQ(plain.at("City"), "Brüssel");
  EXPECT_EQ(plain.at("Country"), "België");
  const auto marked = readIptcEntries(jpegWithIptc({dataSet(1, 90, "\x1B\x25\x47"), latin1}));
  // After ESC % G the same FC counts as broken UTF-8 and turns into U+FFFD.
  EXPECT_EQ(marked.at("City"), "Br\xEF\xBF\xBDssel");
  EXPECT_EQ(marked.at("Envelope Character Set"), "\x1B%G");
}

TEST(IptcEntries, RepeatedValuesOnceAndUnknownDataSetsByNumber) {
  const auto entries =
      readIptcEntries(jpegWithIptc({dataSet(2, 25, "beach"), dataSet(2, 25, " sunset "), dataSet(2, 25, "beach"),
                                    dataSet(2, 200, "x"), dataSet(2, 5, "   ")}));
  EXPECT_EQ(entries.at("Keywords"), "beach, sunset");
  EXPECT_EQ(entries.at("Record 2:200"), "x");
  EXPECT_FALSE(entries.contains("Object Name"));
}

TEST(IptcEntries, MalformedStructuresKeepWhatWasRead) {
  // A data set whose length runs past the block ends the walk.
  std::string cut = dataSet(2, 105, "headline");
  // Byte 4 is the low byte of the length, so the set claims 127 bytes but holds 8.
  cut[4] = '\x7F';
  EXPECT_EQ(readIptcEntries(jpegWithIptc({dataSet(2, 25, "kept"), cut})).size(), 1u);
  EXPECT_TRUE(readIptcEntries("\xFF\xD8\xFF").empty());
  EXPECT_TRUE(readIptcEntries("not a jpeg at all").empty());
}

TEST(ImageDetailsParse, CameraAndPixelCountTexts) {
  EXPECT_EQ(joinCamera("Canon", "Canon EOS R5"), "Canon EOS R5");
  EXPECT_EQ(joinCamera("SONY", "ILCE-7M3"), "SONY ILCE-7M3");
  EXPECT_EQ(joinCamera(" ", "X100V"), "X100V");
  EXPECT_EQ(joinCamera("Acme", ""), "Acme");
  EXPECT_EQ(joinCamera("", " "), std::nullopt);
  EXPECT_EQ(pixelCountFromText("4032 pixels"), 4032);
  // The first run of digits wins, so 9 is ignored.
  EXPECT_EQ(pixelCountFromText("w=12, h=9"), 12);
  EXPECT_EQ(pixelCountFromText("wide"), std::nullopt);
  EXPECT_EQ(pixelCountFromText("0"), std::nullopt);
}

}  // namespace
}  // namespace lumarex::metadata

namespace lumarex::metadata {
namespace {

TEST(ImageDetailsRead, StopsAtTheScanHeaderOrTheLimit) {
  testing_media::TempDir dir;
  const auto jpeg = dir.path() / "big.jpg";
  const std::string head = jpegWithIptc({dataSet(2, 25, "kept")});
  testing_media::writeFile(jpeg, head + std::string(1 << 20, '\x55'));
  // The result ends with the scan header; the mebibyte of filler behind it is left out.
  EXPECT_EQ(readImageDetailsBytes(jpeg.string()), head);

  const auto other = dir.path() / "big.png";
  testing_media::writeFile(other, std::string(4096, 'p'));
  EXPECT_EQ(readImageDetailsBytes(other.string(), 1000).size(), 1000u);

  const auto fifo = dir.path() / "fifo.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(readImageDetailsBytes(fifo.string()), std::system_error);
}

}  // namespace
}  // namespace lumarex::metadata
