/*
 * Runs the image edits, wallpaper rendering and avatar preparation on real encoded bytes and
 * inspects what comes out. Sources are encoded on the spot, read from fixtures or patched by hand;
 * results are decoded again, and their metadata is read with exiftool or the project's own EXIF
 * parser. Functions ending in Now or Sync are called directly, the others are driven by
 * runUntilComplete. Input that can't be decoded is expected to give an empty result, whereas too
 * many pixels must be reported as such.
 */
#include "media/image/image_byte_transforms.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/async.hpp"
#include "image_test_support.hpp"
#include "media/image/avatar_upload.hpp"
#include "media/image/engine_image_codec.hpp"
#include "media/image/exif_block.hpp"
#include "media/image/jpeg_exif_segment.hpp"
#include "media/image/media_too_large_exception.hpp"
#include "media/image/wallpaper_render.hpp"

namespace lumarex {
namespace {

using testing::decodedImage;
using testing::encodedImage;
using testing::exiftool;
using testing::fixture;

// Spells out the four bytes lowest first whatever the host's byte order: 48 becomes 30 00 00 00.
std::string littleLong(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// exiftool writing into the bytes (through a file).
std::string exiftoolWrite(const std::string& bytes, std::vector<std::string> args) {
  gchar* path = nullptr;
  const int fd = g_file_open_tmp("lumarex-exif-XXXXXX.jpg", &path, nullptr);
  // Only the name is needed from here on: GLib and exiftool each open the file themselves.
  close(fd);
  g_file_set_contents(path, bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  // Holds pointers into the strings of args, which must stay unchanged until the spawn returns.
  // -overwrite_original keeps exiftool from leaving a backup copy beside the temporary file.
  std::vector<const gchar*> argv{"exiftool", "-q", "-overwrite_original"};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(path);
  // g_spawn_sync finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
  gchar* out = nullptr;
  gsize size = 0;
  g_file_get_contents(path, &out, &size, nullptr);
  // Built with the size, because JPEG data contains zero bytes. The copy is made before GLib's
  // buffer is freed.
  std::string result(out, size);
  g_free(out);
  g_unlink(path);
  g_free(path);
  return result;
}

// A 24 x 16 JPEG stored sideways (orientation 6) with a maker note, a GPS
// position, pixel dimensions, an Interoperability directory and a thumbnail.
std::string richSource() {
  ExifBlock block;
  // Must agree with the values below, which are written as raw bytes, lowest first.
  block.littleEndian = true;
  block.setOrientation(6);
  // An entry is tag, type, count and raw value. For text the count includes the closing zero, and
  // the explicit length of 5 keeps that zero in the string.
  block.ifd0.push_back(ExifEntry{0x010F, 2, 5, std::string("Acme\0", 5)});
  block.exif.push_back(ExifEntry{0x927C, 7, 8, "ACMENOTE"});
  // 24 as a two-byte SHORT, with 16 in the next entry: the stored size, before orientation 6 turns
  // it.
  block.exif.push_back(ExifEntry{kExifTagPixelXDimension, 3, 1, std::string("\x18\0", 2)});
  block.exif.push_back(ExifEntry{kExifTagPixelYDimension, 3, 1, std::string("\x10\0", 2)});
  block.gps.push_back(ExifEntry{0x0001, 2, 2, std::string("N\0", 2)});
  // Three RATIONALs, each a numerator and a denominator: 48/1 degrees, 8/1 minutes, 0/1 seconds,
  // or 48 + 8/60 = 48.1333 degrees.
  block.gps.push_back(ExifEntry{
      0x0002, 5, 3, littleLong(48) + littleLong(1) + littleLong(8) + littleLong(1) + littleLong(0) + littleLong(1)});
  const std::string jpeg = *withExifSegment(encodedImage(24, 16), writeExifBlock(block));
  const std::string thumb = encodedImage(8, 8);
  gchar* thumbPath = nullptr;
  close(g_file_open_tmp("lumarex-thumb-XXXXXX.jpg", &thumbPath, nullptr));
  g_file_set_contents(thumbPath, thumb.data(), static_cast<gssize>(thumb.size()), nullptr);
  // With "<=" exiftool takes the tag's value from the named file, so the thumbnail file may be
  // removed only after this call.
  const std::string rich = exiftoolWrite(jpeg, {"-InteropIndex=R98", std::string("-ThumbnailImage<=") + thumbPath});
  g_unlink(thumbPath);
  g_free(thumbPath);
  return rich;
}

TEST(ReencodeTest, TheSourceExifIsCorrectedForTheNewImage) {
  const std::string source = richSource();
  const auto before = exiftool(source);
  // These entries must be in the source first; otherwise finding them gone from the result would
  // prove nothing.
  ASSERT_TRUE(before.contains("IFD1:ThumbnailImage")) << before.dump();
  ASSERT_TRUE(before.contains("InteropIFD:InteropIndex")) << before.dump();
  ASSERT_TRUE(before.contains("ExifIFD:MakerNoteUnknownText") || before.contains("ExifIFD:MakerNoteUnknown") ||
              before.contains("ExifIFD:MakerNote"))
      << before.dump();

  // Displayed 16 x 24; the crop is cut at the right edge.
  const auto result = cropImageBytesNow(source, std::nullopt, "IMG_1.jpg", 2, 3, 100, 10);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->method, MediaTransformMethod::reencoded);
  EXPECT_EQ(result->newFileName, std::nullopt);
  const auto image = decodedImage(result->bytes);
  // The crop starts at x = 2 and asks for 100 columns, but only 16 - 2 = 14 remain. The 10 rows
  // from y = 3 fit within 24.
  EXPECT_EQ(image.width(), 14);
  EXPECT_EQ(image.height(), 10);

  const auto after = exiftool(result->bytes);
  // The turn is now in the pixels; keeping 6 would make viewers turn the picture a second time.
  EXPECT_EQ(after.value("IFD0:Orientation", 0), 1) << after.dump();
  EXPECT_EQ(after.value("IFD0:ImageWidth", 0), 14);
  EXPECT_EQ(after.value("IFD0:ImageHeight", 0), 10);
  EXPECT_EQ(after.value("ExifIFD:ExifImageWidth", 0), 14);
  EXPECT_EQ(after.value("ExifIFD:ExifImageHeight", 0), 10);
  EXPECT_EQ(after.value("IFD0:Make", ""), "Acme");
  EXPECT_EQ(after.value("GPS:GPSLatitudeRef", ""), "N");
  EXPECT_NEAR(after.value("GPS:GPSLatitude", 0.0), 48.1333, 1e-3);
  // rfind with position 0 matches only at the start of the key, so it works as a prefix test.
  // MakerNote is looked for anywhere, as its key varies.
  for (const auto& [key, value] : after.items()) {
    EXPECT_EQ(key.rfind("IFD1:", 0), std::string::npos) << key;
    EXPECT_EQ(key.rfind("InteropIFD:", 0), std::string::npos) << key;
    EXPECT_EQ(key.find("MakerNote"), std::string::npos) << key;
  }
  // The pixel dimensions are LONG now.
  const auto segment = findExifSegment(result->bytes);
  ASSERT_TRUE(segment);
  // Both members are offsets into the file; the slice leaves out the marker and header before the
  // TIFF data.
  const auto block = parseExifBlock(result->bytes.substr(segment->tiff, segment->end - segment->tiff));
  ASSERT_TRUE(block);
  for (const auto& entry : block->exif)
    if (entry.tag == kExifTagPixelXDimension || entry.tag == kExifTagPixelYDimension) EXPECT_EQ(entry.type, 4);
}

TEST(ReencodeTest, AHeicSourceBecomesAJpegNextToIt) {
  const auto result =
      runUntilComplete(resizeImageBytes(fixture("edit_sideways.heic"), std::nullopt, "IMG_1.HEIC", 20, 30));
  ASSERT_TRUE(result);
  // HEIC isn't written in place, so the result carries a new name for its JPEG bytes.
  EXPECT_EQ(result->newFileName, "IMG_1.jpg");
  const auto image = decodedImage(result->bytes);
  // The fixture displays as 40 x 60, so this is half its size in the displayed axes, not the
  // stored ones.
  EXPECT_EQ(image.width(), 20);
  EXPECT_EQ(image.height(), 30);
  // Displayed upright: the stored left strip is red and now on top.
  EXPECT_GT(image(10, 1)[0], 200);
  EXPECT_LT(image(10, 28)[0], 60);
}

TEST(ReencodeTest, EncodersFollowTheFileName) {
  const std::string png = encodedImage(20, 10, ".png");
  // The loader is the one expected to read the result back. An empty newName means that the
  // format, and so the file name, is kept.
  struct Case {
    const char* name;
    const char* loader;
    std::optional<std::string> newName;
  };
  for (const auto& c : {Case{"a.png", "pngload", std::nullopt}, Case{"a.webp", "webpload", std::nullopt},
                        Case{"a.tiff", "tiffload", std::nullopt}, Case{"a.gif", "gifload", std::nullopt},
                        Case{"a.bmp", "bmp", std::nullopt}, Case{"a.tga", "jpegload", "a.jpg"},
                        Case{"a.ico", "jpegload", "a.jpg"}, Case{"a.pvr", "jpegload", "a.jpg"}}) {
    const auto result = transformImageBytesNow(png, MediaTransform::rotateRight, std::nullopt, c.name);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->newFileName, c.newName) << c.name;
    // BMP results are recognised by their two signature bytes and are not decoded here.
    if (std::string_view(c.loader) == "bmp") {
      EXPECT_EQ(result->bytes.substr(0, 2), "BM");
      continue;
    }
    const auto image = decodedImage(result->bytes);
    EXPECT_EQ(image.width(), 10) << c.name;
    // libvips records which loader read an image; reading from memory adds the suffix, as in
    // "pngload_buffer".
    EXPECT_EQ(std::string(image.get_string("vips-loader")), std::string(c.loader) + "_buffer") << c.name;
  }
}

TEST(ReencodeTest, CropAndResizeArgumentsAreChecked) {
  const std::string jpeg = encodedImage(40, 30);
  // Columns run from 0 to 39, so a crop starting at 40 holds no pixel.
  EXPECT_EQ(cropImageBytesNow(jpeg, std::nullopt, "a.jpg", 40, 0, 5, 5), std::nullopt);
  EXPECT_EQ(cropImageBytesNow(jpeg, std::nullopt, "a.jpg", -1, 0, 5, 5), std::nullopt);
  EXPECT_EQ(cropImageBytesNow(jpeg, std::nullopt, "a.jpg", 0, 0, 0, 5), std::nullopt);
  EXPECT_EQ(resizeImageBytesNow(jpeg, std::nullopt, "a.jpg", 0, 5), std::nullopt);
  // 80,010,000 pixels. The exception tells this apart from the invalid arguments above, which give
  // nullopt.
  EXPECT_THROW(resizeImageBytesNow(jpeg, std::nullopt, "a.jpg", 10'000, 8'001), MediaTooLargeException);
  // The exact size is produced even though 7 x 3 doesn't keep the 4:3 shape.
  const auto resized = resizeImageBytesNow(jpeg, std::nullopt, "a.jpg", 7, 3);
  ASSERT_TRUE(resized);
  EXPECT_EQ(decodedImage(resized->bytes).width(), 7);
  EXPECT_EQ(decodedImage(resized->bytes).height(), 3);
}

// A JPEG whose SOF0 claims 10,000 x 9,000 over a tiny scan.
std::string hugeHeaderJpeg() {
  std::string jpeg = encodedImage(16, 16);
  // FF C0 opens the baseline frame header. After two length bytes and one for precision come
  // height at +5 and width at +7, high byte first: 9000 is 23 28 and 10000 is 27 10.
  const auto sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 5] = static_cast<char>(9000 >> 8);
  jpeg[sof + 6] = static_cast<char>(9000 & 0xFF);
  jpeg[sof + 7] = static_cast<char>(10000 >> 8);
  jpeg[sof + 8] = static_cast<char>(10000 & 0xFF);
  return jpeg;
}

TEST(PixelLimitTest, AnOversizedHeaderIsRefusedWithoutDecoding) {
  const std::string huge = hugeHeaderJpeg();
  EXPECT_EQ(readImageHeaderInfo(huge), (ImageHeaderInfo{10'000, 9'000, 1}));
  // Each path reports the limit in its own way: a flag in the result, an exception, or nullopt
  // with an out parameter.
  EXPECT_TRUE(decodeWithCodec(huge).tooLarge);
  EXPECT_TRUE(decodeWithWorkerChain(huge).tooLarge);
  EXPECT_THROW(cropImageBytesNow(huge, std::nullopt, "a.jpg", 0, 0, 5, 5), MediaTooLargeException);
  EXPECT_THROW(runUntilComplete(cropImageBytes(huge, std::nullopt, "a.jpg", 0, 0, 5, 5)), MediaTooLargeException);
  EXPECT_THROW(renderWallpaperBytesNow(huge, 0, 0, 5, 5, 5, 5), MediaTooLargeException);
  bool tooLarge = false;
  EXPECT_EQ(decodeImageWithEngine(huge, &tooLarge), std::nullopt);
  EXPECT_TRUE(tooLarge);
  // Reading the size needs only the header, so the limit doesn't apply to it.
  EXPECT_EQ(readImageSize(huge), (MediaPixelSize{10'000, 9'000}));
}

// Every format's damaged forms give nothing, through every path.
TEST(DamagedInputTest, TruncatedAndGarbageInputsGiveNone) {
  std::vector<std::pair<std::string, std::string>> sources{
      {"jpeg", encodedImage(64, 48, ".jpg")},  {"png", encodedImage(64, 48, ".png")},
      {"webp", encodedImage(64, 48, ".webp")}, {"gif", encodedImage(64, 48, ".gif")},
      {"tiff", encodedImage(64, 48, ".tif")},  {"heic", fixture("edit_sideways.heic")},
      {"dng", fixture("preview.dng")},         {"dng-develop", fixture("develop.dng")}};
  std::string garbage(4096, '\0');
  // A fixed formula, so a failure can be repeated: the first bytes are 13 and 151.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
  for (const auto& [name, bytes] : sources) {
    // Makes sure that the cut at 100 bytes below really removes something.
    ASSERT_GT(bytes.size(), 110u) << name;
    // Half the file, its first 100 bytes, and its first four bytes followed by garbage, so that a
    // format recognised by those four gets past detection and fails later.
    for (const std::string& damaged :
         {bytes.substr(0, bytes.size() / 2), bytes.substr(0, 100), bytes.substr(0, 4) + garbage}) {
      EXPECT_FALSE(decodeWithWorkerChain(damaged).image) << name << " " << damaged.size();
      EXPECT_EQ(decodeImageWithEngine(damaged), std::nullopt) << name << " " << damaged.size();
      EXPECT_EQ(cropImageBytesNow(damaged, std::nullopt, "a.jpg", 0, 0, 4, 4), std::nullopt) << name;
      EXPECT_EQ(renderWallpaperBytesNow(damaged, 0, 0, 4, 4, 4, 4), std::nullopt) << name;
    }
  }
  EXPECT_EQ(readImageSize(garbage), std::nullopt);
  EXPECT_EQ(readImageSize(""), std::nullopt);
}

TEST(ReadImageSizeTest, TheOrientationOfEveryFormatIsApplied) {
  ExifBlock sideways;
  // Tag 6 is a quarter turn, so 40 x 30 has to be reported as 30 x 40.
  sideways.setOrientation(6);
  const std::string jpeg = *withExifSegment(encodedImage(40, 30), writeExifBlock(sideways));
  EXPECT_EQ(readImageSize(jpeg), (MediaPixelSize{30, 40}));

  // A PNG stored sideways says so in its eXIf chunk; crops and edits bake it,
  // so the displayed size must follow it too.
  ensureImageCodec();
  // Copied because metadata is about to be set, and libvips images may be shared.
  vips::VImage image = decodedImage(encodedImage(40, 30, ".png")).copy();
  // The length of 6 is given because the prefix ends in two zero bytes, which would otherwise cut
  // it short.
  const std::string payload = std::string("Exif\0\0", 6) + writeExifBlock(sideways);
  // With a null free function libvips doesn't take over the memory, so payload must live until the
  // image has been written.
  image.set(VIPS_META_EXIF_NAME, nullptr, const_cast<char*>(payload.data()), payload.size());
  void* out = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(".png", &out, &size);
  const std::string png(static_cast<const char*>(out), size);
  // The caller owns the buffer from write_to_buffer; png holds a copy by now.
  g_free(out);
  EXPECT_EQ(readImageSize(png), (MediaPixelSize{30, 40}));
  const auto cropped = cropImageBytesNow(png, std::nullopt, "a.png", 0, 0, 30, 10);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(decodedImage(cropped->bytes).width(), 30);

  EXPECT_EQ(readImageSize(encodedImage(40, 30, ".png")), (MediaPixelSize{40, 30}));
  EXPECT_EQ(readImageSize(fixture("edit_sideways.heic")), (MediaPixelSize{40, 60}));
  EXPECT_EQ(readImageSize(fixture("portrait.dng")), (MediaPixelSize{48, 64}));
  EXPECT_EQ(readImageSize(fixture("develop.dng")), (MediaPixelSize{64, 48}));
}

TEST(WallpaperRenderChainTest, AWideRectangleIsScaledToTheScreenWithoutMetadata) {
  ExifBlock block;
  block.gps.push_back(ExifEntry{0x0001, 2, 2, std::string("N\0", 2)});
  const std::string source = *withExifSegment(encodedImage(4000, 2000), writeExifBlock(block));
  const auto jpeg = runUntilComplete(renderWallpaperBytes(source, 0, 0, 4000, 2000, 1920, 1080));
  ASSERT_TRUE(jpeg);
  const auto image = decodedImage(*jpeg);
  // The smaller scale wins: 1920/4000 = 0.48 against 1080/2000 = 0.54. At 0.48 the height is 960,
  // so the result fits the screen without filling it.
  EXPECT_EQ(image.width(), 1920);
  EXPECT_EQ(image.height(), 960);
  // The source has a GPS entry that must not reach the wallpaper. Both the raw segments and
  // libvips's metadata are checked, where type 0 means no such field.
  EXPECT_EQ(findExifSegment(*jpeg), std::nullopt);
  EXPECT_EQ(image.get_typeof(VIPS_META_EXIF_NAME), 0u);
}

TEST(AvatarTest, TheCentredSquareAtMost512) {
  struct Case {
    int width, height, side;
  };
  // 4000 x 3000 gives a 3000 square reduced to 512, while 300 x 200 gives 200, as small pictures
  // are not enlarged.
  for (const auto c : {Case{4000, 3000, 512}, Case{300, 200, 200}, Case{512, 900, 512}}) {
    const auto avatar = runUntilComplete(prepareAvatarUpload(encodedImage(c.width, c.height)));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->fileName, "avatar.jpg");
    EXPECT_TRUE(avatar->previewable);
    const auto image = decodedImage(avatar->bytes);
    EXPECT_EQ(image.width(), c.side);
    EXPECT_EQ(image.height(), c.side);
  }
  // A HEIF nothing here can decode is passed on; a text file gives none.
  const std::string heif = std::string(
                               "\0\0\0\x18"
                               "ftypheic\0\0\0\0mif1heic",
                               24) +
                           std::string(64, 'x');
  // The header literal is split after \x18 because the f of "ftyp" would otherwise be read as
  // another hex digit.
  const auto passed = prepareAvatarUploadSync(heif);
  ASSERT_TRUE(passed);
  // The bytes pass through unchanged, under a .heic name and marked as not previewable.
  EXPECT_EQ(*passed, (PreparedAvatarPhoto{heif, "avatar.heic", false}));
  EXPECT_EQ(prepareAvatarUploadSync("just some text, not a picture"), std::nullopt);
}

}  // namespace
}  // namespace lumarex
