/*
 * Reads a library image, runs one edit on its bytes and stores the result. The public edits differ
 * only in the image function they hand to editMediaItem, which gathers the bytes and any fallback
 * EXIF, runs that function and ends in writeTransformed. Reading turns its errors into "none", and
 * editMediaItem turns a missing input or result into an exception. The write runs under the lock
 * of the item's folder; cached listings are dropped after that lock is released, and only when the
 * write succeeded.
 */
#include "repositories/albums/album_media_edits.hpp"

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "media/image/image_byte_transforms.hpp"
#include "media/image/media_too_large_exception.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/metadata/exif_head_bytes.hpp"

namespace lumarex {
namespace {

bool isHeifName(std::string_view fileName) {
  const auto extension = pathExtension(fileName);
  return extension == ".heic" || extension == ".heif";
}

// The casts matter where char is signed: there the byte 0xFF reads as -1 and would never equal
// 0xFF.
bool looksLikeJpeg(std::string_view bytes) {
  return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// "/a/b.jpg" gives "/a", "/b.jpg" gives "/" and a bare "b.jpg" gives ".".
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Task<std::optional<std::string>> AlbumMediaEdits::readMediaBytes(AlbumMediaItem item) {
  std::optional<std::string> bytes;
  try {
    bytes = co_await parts_.backend.readFileBytes(item.path);
  } catch (...) {
    bytes.reset();
  }
  // The item's own file is read first, so an item whose file is missing or empty answers none even
  // when a proxy exists for it.
  if (!bytes || bytes->empty()) co_return std::nullopt;
  if (isHeifName(item.fileName.empty() ? item.path : item.fileName) && displayPathOf_) {
    std::optional<std::string> proxy;
    try {
      proxy = co_await displayPathOf_(item.path);
    } catch (...) {
      proxy.reset();
    }
    // A proxy equal to the item's path would only read the same file again. One that is unreadable
    // or empty is passed over as well, and the original bytes are answered below.
    if (proxy && *proxy != item.path) {
      std::optional<std::string> proxyBytes;
      try {
        proxyBytes = co_await parts_.backend.readFileBytes(*proxy);
      } catch (...) {
        proxyBytes.reset();
      }
      if (proxyBytes && !proxyBytes->empty()) co_return proxyBytes;
    }
  }
  co_return bytes;
}

Task<std::optional<MediaPixelSize>> AlbumMediaEdits::readMediaPixelSize(AlbumMediaItem item) {
  auto bytes = co_await readMediaBytes(std::move(item));
  if (!bytes) co_return std::nullopt;
  // Runs on a worker with the bytes moved into the lambda, so nothing there refers back to this
  // coroutine's locals.
  co_return co_await onWorker([bytes = std::move(*bytes)] { return readImageSize(bytes); });
}

Task<std::optional<std::string>> AlbumMediaEdits::fallbackExifFor(const AlbumMediaItem& item) {
  if (!isHeifName(item.fileName)) co_return std::nullopt;
  // Read from the item's own path, because the bytes being edited may be the proxy's instead of
  // the original's.
  auto exif = co_await onWorker(Lane::io, [path = item.path] { return metadata::readExifHeadBytes(path); });
  if (!exif || exif->empty()) co_return std::nullopt;
  co_return exif;
}

Task<AlbumMediaTransformOutcome> AlbumMediaEdits::editMediaItem(AlbumMediaItem item, bool intoNewImage,
                                                                ImageEditRun edit) {
  // The item is passed as a copy: its path and name are still needed for the EXIF and for the
  // write at the end.
  auto bytes = co_await readMediaBytes(item);
  if (!bytes) throw MediaTransformException(MediaTransformFailure::unreadable);
  auto exif = co_await fallbackExifFor(item);
  std::optional<MediaTransformResult> result;
  try {
    result = co_await edit(std::move(*bytes), std::move(exif));
  } catch (const MediaTooLargeException&) {
    throw MediaTransformException(MediaTransformFailure::tooLarge);
  }
  if (!result) throw MediaTransformException(MediaTransformFailure::unreadable);
  co_return co_await writeTransformed(intoNewImage, std::move(item), std::move(*result));
}

Task<AlbumMediaTransformOutcome> AlbumMediaEdits::resizeMediaItem(AlbumMediaItem item, int width, int height,
                                                                  bool intoNewImage) {
  // Copied out before the item is moved into editMediaItem. The lambda keeps its own copy, which
  // lives as long as the edit function does.
  const std::string fileName = item.fileName;
  return editMediaItem(std::move(item), intoNewImage,
                       [fileName, width, height](std::string bytes, std::optional<std::string> exif) {
                         return resizeImageBytes(std::move(bytes), std::move(exif), fileName, width, height);
                       });
}

Task<AlbumMediaTransformOutcome> AlbumMediaEdits::cropMediaItem(AlbumMediaItem item, int x, int y, int width,
                                                                int height, bool intoNewImage) {
  const std::string fileName = item.fileName;
  return editMediaItem(std::move(item), intoNewImage,
                       [fileName, x, y, width, height](std::string bytes, std::optional<std::string> exif) {
                         return cropImageBytes(std::move(bytes), std::move(exif), fileName, x, y, width, height);
                       });
}

Task<AlbumMediaTransformOutcome> AlbumMediaEdits::transformMediaItem(AlbumMediaItem item, MediaTransform transform,
                                                                     bool intoNewImage) {
  const std::string fileName = item.fileName;
  return editMediaItem(std::move(item), intoNewImage,
                       [fileName, transform](std::string bytes, std::optional<std::string> exif) {
                         return transformImageBytes(std::move(bytes), transform, std::move(exif), fileName);
                       });
}

// Takes no lock itself, so the answer stays free among the library's own writers only while the
// caller holds the folder lock. With "photo_2.jpg" already there, "photo.jpg" fails at n = 2 and
// gets "photo_3.jpg".
Task<std::string> AlbumMediaEdits::suffixedDestinationPath(AlbumMediaItem item, std::string fileName) {
  const std::string folder = folderOf(item.path);
  const auto [base, extension] = splitFileName(fileName);
  // Fitted like every other name the library writes: a suffix on a long
  // name must not push it past what the file system allows.
  for (int n = 2;; ++n) {
    const std::string candidate = folder + "/" + fittedFileName(base, extension, "_" + std::to_string(n));
    if (!co_await parts_.backend.fileExists(candidate) && !co_await parts_.backend.directoryExists(candidate)) {
      co_return candidate;
    }
  }
}

Task<AlbumMediaTransformOutcome> AlbumMediaEdits::writeTransformed(bool intoNewImage, AlbumMediaItem item,
                                                                   MediaTransformResult result) {
  std::optional<std::string> newName = result.newFileName;
  // A name supplied by the edit wins. Otherwise a HEIF-named item whose result begins like a JPEG
  // gets a JPEG name, so that extension and content agree.
  if (!newName && isHeifName(item.fileName) && looksLikeJpeg(result.bytes)) newName = jpegFileNameFor(item.fileName);
  AlbumMediaTransformOutcome outcome;
  outcome.method = result.method;
  outcome.formatChanged = newName.has_value();
  // A changed format forces a new file even when overwriting was asked for, which leaves the
  // original in place. The overwrite branch below therefore runs only with the item's own file
  // name.
  outcome.isNewFile = intoNewImage || outcome.formatChanged;
  const std::string fileName = newName.value_or(item.fileName);
  const std::string folder = folderOf(item.path);

  std::exception_ptr failure;
  try {
    // The lambda may capture by reference because it is awaited in this same statement, while the
    // locals still exist.
    outcome.path = co_await parts_.folders.withDirectoryLock(folder, [&]() -> Task<std::string> {
      if (outcome.isNewFile) {
        std::string target = co_await suffixedDestinationPath(item, fileName);
        // Whole under a hidden name first, then put in place without
        // replacing anything another program wrote meanwhile.
        const std::string staging = parts_.backend.copyStagingPathFor(target);
        // C++ forbids co_await inside a catch handler, so the error is kept here and the staging
        // file deleted once the handler has ended.
        std::exception_ptr writeFailure;
        try {
          co_await parts_.backend.copyFile(staging, std::nullopt, std::move(result.bytes));
          co_await parts_.backend.moveFileWithoutReplacing(staging, target);
        } catch (...) {
          writeFailure = std::current_exception();
        }
        if (writeFailure) {
          try {
            // An error from this delete is swallowed, so the caller learns of the write that
            // failed and not of the cleanup.
            co_await parts_.backend.deleteFile(staging);
          } catch (...) {
          }
          std::rethrow_exception(writeFailure);
        }
        co_return target;
      }
      std::string target = folder + "/" + fileName;
      const std::string staged = parts_.folders.stagingPathFor(target);
      // The new bytes go to the staged sibling first; the target is touched only by the commit, so
      // a write that fails midway leaves the item as it was.
      co_await parts_.backend.copyFile(staged, std::nullopt, std::move(result.bytes));
      co_await parts_.folders.commitStaged(staged, target);
      co_return target;
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log::failure("Edit not written", failure);
    throw MediaTransformException(MediaTransformFailure::notAllowed);
  }
  co_await parts_.listings.forgetForPath(item.path);
  // An overwrite has one path to forget; a new file has its own path as well.
  if (outcome.path != item.path) co_await parts_.listings.forgetForPath(outcome.path);
  co_return outcome;
}

}  // namespace lumarex
