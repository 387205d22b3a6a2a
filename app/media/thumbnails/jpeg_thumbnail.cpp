/*
 * Makes a small JPEG from a large one in four steps that hand a Picture view along: libjpeg
 * decodes shrunk, an area average reaches the target size, the orientation is applied, and libjpeg
 * encodes into memory. The middle steps write to different buffers of one Scratch set, taken from
 * a process-wide pool at the start and handed back once the result is copied out. libjpeg reports
 * trouble by jumping back to a setjmp point, so the two functions that drive it turn a jump into
 * false. A false or an exception ends as no thumbnail.
 */
#include "media/thumbnails/jpeg_thumbnail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/unique_fd.hpp"
#include "media/image/exif_block.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/jpeg_jumping_errors.hpp"
#include "media/thumbnails/thumbnail_worker.hpp"

namespace lumarex {
namespace {

// Buffers kept from one thumbnail to the next. Fresh megabytes for every
// picture cost more in page faults than the whole decode on a virtual
// machine; what a large level left behind is let go.
struct Scratch {
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> decoded;
  std::vector<float> rows;
  std::vector<std::uint8_t> scaled;
  std::vector<std::uint8_t> oriented;

  // Counts capacity, not size: a vector that shrank still holds the memory of its largest use.
  std::size_t bytes() const {
    return file.capacity() + decoded.capacity() + rows.capacity() * sizeof(float) + scaled.capacity() +
           oriented.capacity();
  }
};

// As many sets as thumbnails are made at once, not one per worker thread:
// the queue runs two jobs on whichever of the pool's threads are free, and
// a set per thread kept some 6 MB on each of them.
class ScratchPool {
 public:
  std::unique_ptr<Scratch> take() {
    {
      std::lock_guard lock(mutex_);
      if (!kept_.empty()) {
        auto set = std::move(kept_.back());
        kept_.pop_back();
        return set;
      }
    }
    // Reached when no set is kept; allocated after the lock is released, so other threads need not
    // wait for it.
    return std::make_unique<Scratch>();
  }

  void give(std::unique_ptr<Scratch> set) {
    constexpr std::size_t kKeptBytes = std::size_t(16) << 20;
    constexpr std::size_t kKeptSets = 2;
    // A set grown past 16 MiB is freed here instead of being kept, as is one that comes back while
    // two are already held.
    if (set->bytes() > kKeptBytes) return;
    std::lock_guard lock(mutex_);
    if (kept_.size() < kKeptSets) kept_.push_back(std::move(set));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Scratch>> kept_;
};

ScratchPool& scratchPool() {
  // Allocated once and not deleted, so a worker still busy while the process exits does not meet a
  // destroyed pool.
  static auto* pool = new ScratchPool;
  return *pool;
}

// A view without ownership: the pixels lie in one of the Scratch buffers and are valid until that
// buffer is resized or the set goes back to the pool.
struct Picture {
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;  // RGB, rows packed
};

bool isExifPayload(const jpeg_marker_struct& marker) {
  // APP1 also carries XMP, so the marker number alone is not enough; the six-byte signature, both
  // zeros included, decides.
  return marker.marker == JPEG_APP0 + 1 && marker.data_length >= 6 && std::memcmp(marker.data, "Exif\0\0", 6) == 0;
}

bool isIccProfile(const jpeg_marker_struct& marker) {
  return marker.marker == JPEG_APP0 + 2 && marker.data_length >= 12 &&
         std::memcmp(marker.data, "ICC_PROFILE\0", 12) == 0;
}

// The first EXIF segment's orientation, 1 without one.
int orientationOf(const jpeg_decompress_struct& info) {
  for (const jpeg_marker_struct* marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (!isExifPayload(*marker)) continue;
    const auto block = parseExifPayload(
        std::string_view(reinterpret_cast<const char*>(marker->data), std::size_t(marker->data_length)));
    const int value = block ? block->orientation().value_or(1) : 1;
    // A block that cannot be parsed, one without the tag and a value outside 1 to 8 all count as
    // upright, so later code can rely on the range.
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

bool hasIccProfile(const jpeg_decompress_struct& info) {
  // Finds something only because decodeShrunk asks libjpeg to save APP2 markers before it reads
  // the header.
  for (const jpeg_marker_struct* marker = info.marker_list; marker != nullptr; marker = marker->next)
    if (isIccProfile(*marker)) return true;
  return false;
}

int ceilDiv(int value, int by) {
  // Rounds up as libjpeg does for scaled sizes: 4001 by 8 gives 4008 / 8 = 501.
  return (value + by - 1) / by;
}

struct DecodePlan {
  int targetWidth = 0;  // before the orientation is applied
  int targetHeight = 0;
  int orientation = 1;
};

// Everything between setjmp and a jump holds only trivially destructible
// locals; the pixels go into the scratch buffers.
bool decodeShrunk(Scratch& scratch, int longestSide, DecodePlan& plan, Picture& picture) {
  const std::vector<std::uint8_t>& file = scratch.file;
  jpeg_decompress_struct info{};
  JumpingErrors errors;
  installJumpingErrors(errors);
  info.err = &errors.base;
  // Returns 0 on the direct call; a libjpeg error later on comes back here with another value. The
  // struct was zeroed above, so destroying it works even when creating it was what failed.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  // Both marker requests have to come before jpeg_read_header, which is where the segments are
  // read; this one keeps an EXIF segment at full length.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  // Enough to recognise a colour profile, which only the general pipeline
  // handles.
  jpeg_save_markers(&info, JPEG_APP0 + 2, 16);
  jpeg_read_header(&info, TRUE);

  const bool plainColours =
      info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_RGB;
  const int width = int(info.image_width);
  const int height = int(info.image_height);
  if (!plainColours || hasIccProfile(info) || exceedsPixelLimit(width, height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  plan.orientation = orientationOf(info);
  // Orientations 5 to 8 exchange width and height. The size is worked out for the picture as it is
  // seen, then turned back to the stored layout: for a stored 4000 x 3000 with orientation 6, an
  // upright size of 240 x 320 becomes a target of 320 x 240.
  const bool swaps = plan.orientation >= 5;
  const auto size = thumbnailSizeFor(swaps ? height : width, swaps ? width : height, longestSide);
  if (!size) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  plan.targetWidth = swaps ? size->height : size->width;
  plan.targetHeight = swaps ? size->width : size->height;

  // Looks for the strongest shrink that still leaves at least the target size, so the averaging
  // afterwards has no detail to invent. For 4000 x 3000 and a target of 640 x 480, 1/8 gives 500 x
  // 375 and is too small, while 1/4 gives 1000 x 750 and is taken.
  int denominator = 8;
  while (denominator > 1 &&
         (ceilDiv(width, denominator) < plan.targetWidth || ceilDiv(height, denominator) < plan.targetHeight))
    denominator /= 2;
  info.scale_num = 1;
  info.scale_denom = unsigned(denominator);
  // Grey pictures come out as RGB too, so the later steps can count on three bytes per pixel.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);

  // The scaled size is read after jpeg_start_decompress, which has settled it by then.
  picture.width = int(info.output_width);
  picture.height = int(info.output_height);
  const std::size_t stride = std::size_t(picture.width) * 3;
  scratch.decoded.resize(stride * std::size_t(picture.height));
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline with each line read, so the pointer moves on by itself.
    JSAMPROW row = scratch.decoded.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  picture.pixels = scratch.decoded.data();
  return true;
}

// Which source pixels each output pixel covers, and how much of each.
struct Span {
  int first = 0;
  int count = 0;
  std::size_t weights = 0;  // index of the first weight
};

// Appends the weights of all output pixels to one shared vector; a span keeps an index, since a
// pointer would break when the vector grows. From 5 to 2 pixels the step is 2.5: the first span
// covers pixels 0 to 2 with 0.4, 0.4, 0.2, the second pixels 2 to 4 with 0.2, 0.4, 0.4. The
// weights of a span add up to 1, up to rounding, which keeps the brightness.
std::vector<Span> spansFor(int from, int to, std::vector<float>& weights) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  const double step = double(from) / to;
  for (int out = 0; out < to; ++out) {
    const double begin = out * step;
    // The limit stops rounding from pushing the last span past the final source pixel.
    const double end = std::min(double(from), (out + 1) * step);
    Span& span = spans[std::size_t(out)];
    span.first = int(begin);
    span.weights = weights.size();
    for (int in = span.first; in < from && in < end; ++in) {
      weights.push_back(float((std::min(end, in + 1.0) - std::max(begin, double(in))) / step));
      ++span.count;
    }
  }
  return spans;
}

// Each output pixel the average of the source area it covers: sharp enough
// after the DCT shrink and free of the aliasing a plain sample would show.
Picture averageDown(Scratch& scratch, const Picture& source, int width, int height) {
  std::vector<float> horizontalWeights;
  std::vector<float> verticalWeights;
  const auto columns = spansFor(source.width, width, horizontalWeights);
  const auto lines = spansFor(source.height, height, verticalWeights);
  const std::size_t outStride = std::size_t(width) * 3;
  // The horizontal pass comes first: the intermediate has the target width but still the source
  // height. It stays in floats, so values are rounded once, at the very end.
  scratch.rows.resize(outStride * std::size_t(source.height));
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.pixels + std::size_t(y) * std::size_t(source.width) * 3;
    float* out = scratch.rows.data() + std::size_t(y) * outStride;
    for (const Span& span : columns) {
      const std::uint8_t* pixel = row + std::size_t(span.first) * 3;
      const float* weight = horizontalWeights.data() + span.weights;
      float r = 0, g = 0, b = 0;
      for (int i = 0; i < span.count; ++i, pixel += 3) {
        r += weight[i] * float(pixel[0]);
        g += weight[i] * float(pixel[1]);
        b += weight[i] * float(pixel[2]);
      }
      *out++ = r;
      *out++ = g;
      *out++ = b;
    }
  }
  scratch.scaled.resize(outStride * std::size_t(height));
  // One output line is gathered here source line by source line, which walks the memory in order
  // rather than down the columns.
  std::vector<float> sum(outStride);
  for (int y = 0; y < height; ++y) {
    const Span& span = lines[std::size_t(y)];
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int i = 0; i < span.count; ++i) {
      const float weight = verticalWeights[span.weights + std::size_t(i)];
      const float* row = scratch.rows.data() + std::size_t(span.first + i) * outStride;
      for (std::size_t x = 0; x < outStride; ++x) sum[x] += weight * row[x];
    }
    std::uint8_t* out = scratch.scaled.data() + std::size_t(y) * outStride;
    // Adding 0.5 makes the cut to an integer round to the nearest: 127.6 becomes 128. The clamp
    // keeps a white pixel from wrapping round to black.
    for (std::size_t x = 0; x < outStride; ++x) out[x] = std::uint8_t(std::clamp(sum[x] + 0.5f, 0.0f, 255.0f));
  }
  return Picture{width, height, scratch.scaled.data()};
}

// The picture as the EXIF orientation says it is to be seen.
Picture oriented(Scratch& scratch, const Picture& source, int orientation) {
  // Orientation 1 copies nothing; the result then still points into the scaled buffer.
  if (orientation == 1) return source;
  const int w = source.width;
  const int h = source.height;
  const bool swaps = orientation >= 5;
  const int outWidth = swaps ? h : w;
  const int outHeight = swaps ? w : h;
  scratch.oriented.resize(std::size_t(outWidth) * std::size_t(outHeight) * 3);
  std::uint8_t* out = scratch.oriented.data();
  for (int dy = 0; dy < outHeight; ++dy) {
    for (int dx = 0; dx < outWidth; ++dx, out += 3) {
      int x = dx;
      int y = dy;
      // Goes backwards, from each output pixel to the stored pixel it shows. With orientation 6
      // and a stored 3 x 2 picture the output is 2 x 3, and its top left pixel comes from x = 0, y
      // = 1, the stored bottom left: a quarter turn clockwise.
      switch (orientation) {
        case 2:
          x = w - 1 - dx;
          break;
        case 3:
          x = w - 1 - dx, y = h - 1 - dy;
          break;
        case 4:
          y = h - 1 - dy;
          break;
        case 5:
          x = dy, y = dx;
          break;
        case 6:
          x = dy, y = h - 1 - dx;
          break;
        case 7:
          x = w - 1 - dy, y = h - 1 - dx;
          break;
        case 8:
          x = w - 1 - dy, y = dx;
          break;
        default:
          break;
      }
      std::memcpy(out, source.pixels + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3, 3);
    }
  }
  return Picture{outWidth, outHeight, scratch.oriented.data()};
}

struct CompressedOutput {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
};

bool encode(const Picture& picture, int quality, CompressedOutput& output) {
  jpeg_compress_struct info{};
  JumpingErrors errors;
  installJumpingErrors(errors);
  info.err = &errors.base;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // A null buffer of size 0 tells libjpeg to allocate the memory itself; quickJpegThumbnail frees
  // it with std::free.
  jpeg_mem_dest(&info, &output.bytes, &output.size);
  info.image_width = JDIMENSION(picture.width);
  info.image_height = JDIMENSION(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, because the colour space of the file is chosen from
  // it; the quality comes after, since the defaults would overwrite its tables.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t(picture.width) * 3;
  while (info.next_scanline < info.image_height) {
    // libjpeg's interface takes writable rows, though it does not change its input.
    auto row = const_cast<JSAMPROW>(picture.pixels + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// The whole file in one read: libjpeg's file source would ask for it 4 KB
// at a time. None for anything but a regular file of a sensible size.
bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  constexpr off_t kLargestRead = off_t(256) << 20;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  struct stat info {};
  // At least three bytes, because quickJpegThumbnail looks at bytes 0 to 2 without a size test; at
  // most 256 MiB.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 3 || info.st_size > kLargestRead)
    return false;
  bytes.resize(std::size_t(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file became shorter after fstat; a half-filled buffer is not passed on.
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return true;
}

}  // namespace

std::optional<std::string> quickJpegThumbnail(const JpegThumbnailRequest& request) {
  if (request.longestSide <= 0 || request.quality < 1 || request.quality > 100) return std::nullopt;
  std::unique_ptr<Scratch> scratch = scratchPool().take();
  try {
    std::vector<std::uint8_t>& file = scratch->file;
    if (!readWholeFile(request.source, file)) {
      scratchPool().give(std::move(scratch));
      return std::nullopt;
    }
    // The first bytes decide before libjpeg is set up for anything else.
    if (file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF) {
      scratchPool().give(std::move(scratch));
      return std::nullopt;
    }

    DecodePlan plan;
    Picture decoded;
    std::optional<std::string> out;
    if (decodeShrunk(*scratch, request.longestSide, plan, decoded)) {
      const Picture small = averageDown(*scratch, decoded, plan.targetWidth, plan.targetHeight);
      CompressedOutput compressed;
      const bool encoded = encode(oriented(*scratch, small, plan.orientation), request.quality, compressed);
      if (encoded && compressed.bytes != nullptr && compressed.size > 0)
        out.emplace(reinterpret_cast<const char*>(compressed.bytes), std::size_t(compressed.size));
      // The bytes were copied into the string above, so the C allocation ends here.
      std::free(compressed.bytes);
    }
    scratchPool().give(std::move(scratch));
    return out;
  } catch (...) {
    // The set is not given back on this way: it is freed as the function returns, and the pool
    // makes a new one when needed.
    return std::nullopt;
  }
}

}  // namespace lumarex
