// Timed CLI: rotations of 24-megapixel JPEGs, lossless (EXIF orientation
// patch) and re-encoded at quality 100 side by side with libvips' own rot +
// jpegsave on the same files, the peak resident memory of our edits, and
// developing a DNG through LibRaw.
//   image_edits [FILES=20] [DNG]
#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/glib_handles.hpp"
#include "media/image/exif_block.hpp"
#include "media/image/image_byte_transforms.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/jpeg_exif_segment.hpp"
#include "media/image/raw_decoder.hpp"

namespace {

using namespace lumarex;
using Clock = std::chrono::steady_clock;

// Makes synthetic JPEGs in a temporary folder, then puts the same files through three timed loops:
// the header-only rotation, the project's decode and re-encode, and libvips alone. Each loop sums
// milliseconds over the files, and the report divides by the file count. File reads stay outside
// the clock, so the figures cover work on bytes already in memory. The order matters for memory,
// since the peak is taken before the libvips loop. RAW developing comes last and has its own
// clock.
double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Linux gives ru_maxrss in KiB, hence the division by 1024.
long peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// 6000 x 4000 photos-like content (gradients and noise), with an EXIF block.
std::vector<std::filesystem::path> makeFiles(const std::filesystem::path& dir, int count) {
  std::vector<std::filesystem::path> files;
  ExifBlock exif;
  exif.littleEndian = true;
  exif.setOrientation(1);
  // The explicit length 5 keeps the trailing NUL in the string and matches the entry's count;
  // without it the string would stop at four characters.
  exif.ifd0.push_back(ExifEntry{0x010F, 2, 5, std::string("Acme\0", 5)});
  for (int i = 0; i < count; ++i) {
    vips::VImage x = vips::VImage::xyz(6000, 4000);
    // The index shifts the sine's frequency, so files differ. Before noise the values stay within
    // 128 ± 110, that is 18 to 238.
    vips::VImage image = (x[0] * (0.04 + i * 0.001)).sin() * 60 + (x[1] * 0.003).cos() * 50 + 128;
    // The joined bands still read the old, noiseless image, so the noise reaches the first band
    // alone. The cast clips what the noise pushes outside 0 to 255.
    image = (image + vips::VImage::gaussnoise(6000, 4000, vips::VImage::option()->set("sigma", 8.0)))
                .bandjoin({image * 0.8, image * 0.6})
                .cast(VIPS_FORMAT_UCHAR);
    image.get_image()->Type = VIPS_INTERPRETATION_sRGB;
    std::string jpeg = encodeJpeg(image, 90, exif);
    const auto path = dir / ("photo_" + std::to_string(i) + ".jpg");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read back.
    std::ofstream(path, std::ios::binary).write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    files.push_back(path);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  // Zero, negative or non-numeric input becomes 1, which keeps the per-file divisions below valid.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  ensureImageCodec();
  glib::Chars dir(g_dir_make_tmp("lumarex-image-edits-XXXXXX", nullptr));
  const std::filesystem::path root(dir.get());
  std::printf("making %d JPEGs of 6000 x 4000…\n", count);
  const auto files = makeFiles(root, count);

  double lossless = 0;
  for (const auto& file : files) {
    const std::string bytes = readWhole(file);
    const auto start = Clock::now();
    const auto result = transformImageBytesNow(bytes, MediaTransform::rotateRight, std::nullopt, "a.jpg");
    lossless += millisSince(start);
    // A result reached by another method counts as a failure too. It is only printed, and its time
    // stays in the sum.
    if (!result || result->method != MediaTransformMethod::losslessHeader) std::printf("lossless rotate failed\n");
  }

  double ours = 0;
  for (const auto& file : files) {
    ImageEditJob job{readWhole(file), std::nullopt, "a.jpg", ImageEdit{MediaTransform::rotateRight, {}, {}, {}, {}}};
    const auto start = Clock::now();
    const auto result = reencodeImageNow(job, platformNativeDecoders());
    ours += millisSince(start);
    if (!result) std::printf("re-encoded rotate failed\n");
  }
  // The peak never falls again, so reading it later would mix in the libvips loop.
  const long oursRss = peakRssMb();

  double peer = 0;
  for (const auto& file : files) {
    const std::string bytes = readWhole(file);
    const auto start = Clock::now();
    // libvips reads this buffer without copying it, and decodes only when the output is written,
    // so the bytes must outlive the image.
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    void* out = nullptr;
    std::size_t size = 0;
    image.rot(VIPS_ANGLE_D90).write_to_buffer(".jpg", &out, &size, vips::VImage::option()->set("Q", 100));
    g_free(out);
    peer += millisSince(start);
  }

  std::printf("lossless rotate:            %8.2f ms per file (target <= 5)\n", lossless / count);
  std::printf("re-encoded rotate, q100:    %8.1f ms per file (ours, EXIF rewritten)\n", ours / count);
  std::printf("vips rot + jpegsave Q=100:  %8.1f ms per file (peer)\n", peer / count);
  // Above 1 means ours is faster; 0.80 lets ours take 1.25 times as long as libvips.
  std::printf("ratio peer / ours:          %8.2f (target >= 0.80)\n", peer / ours);
  std::printf("peak RSS after our edits:   %8ld MB (target <= 400)\n", oursRss);

  const std::string dngPath = argc > 2 ? argv[2] : LUMAREX_BENCH_DNG;
  const std::string dng = readWhole(dngPath);
  constexpr int kDevelopRounds = 20;
  const auto start = Clock::now();
  int developed = 0;
  for (int i = 0; i < kDevelopRounds; ++i) developed += decodePlatformRawSync(dng) ? 1 : 0;
  std::printf("RAW develop (%s):  %8.2f ms per file, %d of %d decoded\n",
              std::filesystem::path(dngPath).filename().c_str(), millisSince(start) / kDevelopRounds, developed,
              kDevelopRounds);

  std::filesystem::remove_all(root);
  return 0;
}
