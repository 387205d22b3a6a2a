/*
 * Derives cache file names from a source's path, size and modification time. The names nest: the
 * version prefix is extended by the profile's key to the variant prefix, and endings turn these
 * into file names and job keys. A changed size or time therefore leads to new names, while the
 * leading hash still ties the old files to their source. cachePartPathFor and isCachePart must
 * agree on where ".part" stands in a temporary name.
 */
#include "media/thumbnails/cached_image_descriptor.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>

#include "media/library/file_extensions.hpp"

namespace lumarex {
namespace {

bool extensionIn(std::string_view path, std::initializer_list<std::string_view> list) {
  auto extension = pathExtension(path);
  return extension && std::find(list.begin(), list.end(), *extension) != list.end();
}

std::string base36(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  // Digits come out lowest first and are put in front: 71 gives "z" (35), then "1", so "1z". The
  // do loop makes 0 come out as "0" instead of an empty string.
  do {
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  return out;
}

}  // namespace

// GLib's digest keeps no per-thread state, so the worker threads that name
// cache files leave nothing behind when they end.
std::string sha1Hex(std::string_view bytes) {
  gchar* hex =
      g_compute_checksum_for_data(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  // GLib hands over ownership of the digest text, so it is copied and then released with g_free.
  std::string out(hex);
  g_free(hex);
  return out;
}

std::optional<CachedImageDescriptor> CachedImageDescriptor::fromSource(const std::string& sourcePath) {
  struct stat info {};
  if (sourcePath.empty() || ::stat(sourcePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The nanosecond part is cut to whole milliseconds: 5 s and 123,999,999 ns give 5123. Two writes
  // of equal size within one millisecond look like the same version.
  const std::int64_t millis = std::int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
  return of(sourcePath, std::int64_t(info.st_size), millis);
}

CachedImageDescriptor CachedImageDescriptor::of(std::string sourcePath, std::int64_t sizeBytes,
                                                std::int64_t modifiedMillis) {
  CachedImageDescriptor descriptor;
  // The hash has to be taken before the next line moves the path away.
  descriptor.sourceHash = sha1Hex(sourcePath);
  descriptor.sourcePath = std::move(sourcePath);
  descriptor.sizeBytes = sizeBytes;
  descriptor.modifiedMillis = modifiedMillis;
  return descriptor;
}

std::string CachedImageDescriptor::identityKey() const {
  // Unlike the file names, this key holds the plain path and no layout version, so a new layout
  // version leaves it unchanged.
  return sourcePath + "|" + std::to_string(sizeBytes) + "|" + std::to_string(modifiedMillis);
}

std::string CachedImageDescriptor::sourceVersionPrefix() const {
  return sourceHash + "_" + std::to_string(sizeBytes) + "_" + std::to_string(modifiedMillis) + "_" +
         std::string(kThumbnailCacheLayoutVersion);
}

std::string CachedImageDescriptor::thumbnailVariantPrefix(const LocalImageThumbnailCacheProfile& profile) const {
  return sourceVersionPrefix() + "_" + profile.cacheKey();
}

std::string CachedImageDescriptor::thumbnailFileName(const LocalImageThumbnailCacheProfile& profile) const {
  return thumbnailVariantPrefix(profile) + ".jpg";
}

std::filesystem::path CachedImageDescriptor::thumbnailPath(const std::filesystem::path& directory,
                                                           const LocalImageThumbnailCacheProfile& profile) const {
  return directory / thumbnailFileName(profile);
}

std::string CachedImageDescriptor::thumbnailJobKey(const LocalImageThumbnailCacheProfile& profile) const {
  return thumbnailVariantPrefix(profile) + "_thumb";
}

std::string CachedImageDescriptor::displayProxyKey() const {
  return sourceVersionPrefix() + "_display";
}

std::filesystem::path CachedImageDescriptor::displayProxyPath(const std::filesystem::path& directory) const {
  return directory / (sourceVersionPrefix() + "_display.jpg");
}

std::filesystem::path cachePartPathFor(const std::filesystem::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Only the low 30 bits of the clock value are mixed with random ones, which keeps apart parts
  // named in the same microsecond by different threads. Whether the name already exists is not
  // checked.
  const std::uint64_t token = std::uint64_t(micros) ^ (random() & ((1u << 30) - 1));
  std::filesystem::path part = target;
  part.replace_filename(target.stem().string() + "." + base36(token) + ".part" + target.extension().string());
  return part;
}

bool isCachePart(std::string_view fileName) {
  auto dot = fileName.rfind('.');
  // "a.1z.part.jpg" is cut to "a.1z.part" and matches; "a.part" is cut to "a" and does not.
  std::string_view stem = dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
  return stem.ends_with(".part");
}

bool isVideoPath(std::string_view path) {
  return extensionIn(
      path, {".mp4", ".mov", ".avi", ".mkv", ".m4v", ".webm", ".wmv", ".3gp", ".3gpp", ".ts", ".mts", ".m2ts", ".flv"});
}

bool isHighEfficiencyImagePath(std::string_view path) {
  return extensionIn(path, {".heic", ".heif"});
}

int normalizeThumbnailLongestSide(int side) {
  if (side < 1) return 192;
  // The steps must stay in ascending order, because the first one that is large enough wins: 200
  // gives 256, 256 stays 256, and 600 passes them all and gives 512.
  for (int step : {96, 128, 160, 192, 256, 320, 384, 512}) {
    if (step >= side) return step;
  }
  return 512;
}

}  // namespace lumarex
