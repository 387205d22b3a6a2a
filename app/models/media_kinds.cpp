/*
 * Sorts files into pictures and videos by their extension and gives each known extension its MIME
 * type. Both lookups take the extension from the path first and answer none without one. The kind
 * comes from the extension lists in the headers and the MIME type from the table here, so a new
 * format needs an entry in both.
 */
#include "models/media_kinds.hpp"

#include <algorithm>
#include <iterator>

#include "core/utf16.hpp"

namespace lumarex {

namespace {

// The match is exact, dot and case included: ".jpg" is found, "jpg" and ".JPG" are not.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

// Both views point at string literals, so a MIME type handed to a caller stays valid for the whole
// run.
struct MimeRow {
  std::string_view extension;
  std::string_view mime;
};

// Looked up in this order: album pictures, RAW pictures, videos.
constexpr MimeRow kMimeTypes[] = {
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".heic", "image/heic"},
    {".heif", "image/heif"},
    {".bmp", "image/bmp"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".cr2", "image/x-canon-cr2"},
    {".cr3", "image/x-canon-cr3"},
    {".crw", "image/x-canon-crw"},
    {".nef", "image/x-nikon-nef"},
    {".nrw", "image/x-nikon-nrw"},
    {".arw", "image/x-sony-arw"},
    {".srf", "image/x-sony-srf"},
    {".sr2", "image/x-sony-sr2"},
    {".dng", "image/x-adobe-dng"},
    {".raf", "image/x-fuji-raf"},
    {".orf", "image/x-olympus-orf"},
    {".rw2", "image/x-panasonic-rw2"},
    {".pef", "image/x-pentax-pef"},
    {".srw", "image/x-samsung-srw"},
    {".raw", "image/x-raw"},
    {".rwl", "image/x-leica-rwl"},
    {".3fr", "image/x-hasselblad-3fr"},
    {".iiq", "image/x-phaseone-iiq"},
    {".x3f", "image/x-sigma-x3f"},
    {".mp4", "video/mp4"},
    {".mov", "video/quicktime"},
    {".m4v", "video/x-m4v"},
    {".avi", "video/x-msvideo"},
    {".mkv", "video/x-matroska"},
    {".webm", "video/webm"},
    {".3gp", "video/3gpp"},
    {".mts", "video/mp2t"},
};
// Breaks the build when a list gains an extension and the table gains no row. Only the counts are
// compared, so the spelling of each new row has to be matched by hand.
static_assert(std::size(kMimeTypes) ==
              kAlbumImageExtensions.size() + kRawImageExtensions.size() + kAlbumVideoExtensions.size());

}  // namespace

std::optional<AlbumMediaType> mediaTypeForPath(std::string_view path) {
  auto extension = pathExtension(path);
  if (!extension) return std::nullopt;
  // RAW pictures count as images too, although they have a list of their own.
  if (contains(kAlbumImageExtensions, *extension) || contains(kRawImageExtensions, *extension)) {
    return AlbumMediaType::image;
  }
  if (contains(kAlbumVideoExtensions, *extension)) return AlbumMediaType::video;
  return std::nullopt;
}

std::optional<std::string_view> mimeTypeForPath(std::string_view path) {
  auto extension = pathExtension(path);
  if (!extension) return std::nullopt;
  for (const MimeRow& row : kMimeTypes) {
    if (row.extension == *extension) return row.mime;
  }
  return std::nullopt;
}

}  // namespace lumarex
