/*
 * Produces a full-size JPEG of a HEIF or RAW picture and puts it into the cache.
 * generateDisplayProxy returns a usable cached file at once; otherwise it has
 * generateHighEfficiencyDisplayProxy write a part file and commits that under the final name. RAW
 * files are recognised by their path and go to the native decoder alone. Other files must prove to
 * be HEIF by their content, and they fall back to the external converters when the native decoder
 * fails. Decoding, converting and committing run on workers, with the coroutines only joining the
 * steps.
 */
#include "media/thumbnails/display_proxy.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <exception>

#include "core/files.hpp"
#include "core/on_worker.hpp"
#include "media/image/image_codec.hpp"
#include "media/library/file_extensions.hpp"
#include "media/metadata/container_sniffing.hpp"
#include "media/thumbnails/decode_gate.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

bool fileExists(const fs::path& path) {
  // The overload with an error code does not throw for a path that cannot be examined; the answer
  // is then false.
  std::error_code error;
  return fs::exists(path, error);
}

// The parameters are taken by value because the coroutine outlives the call expression that starts
// it. The decoders that `tools` points to are not copied and must outlive the task.
Task<bool> throughNativeDecoder(fs::path source, fs::path output, NativeProxyKind kind, DisplayProxyTools tools) {
  const bool written = co_await onWorker([source, output, kind, tools] {
    const bool ok = writeDisplayProxyWithNativeDecoder(source, output, kind, tools);
    // The decoders leave tens of megabytes of small freed blocks in the
    // heaps; their pages go back now rather than stay resident.
    ::malloc_trim(0);
    return ok;
  });
  co_return written&& fileExists(output);
}

Task<bool> throughConverters(fs::path source, fs::path output, DisplayProxyTools tools) {
  co_return co_await onWorker(Lane::io, [source, output, tools] {
    // The first command that leaves a file ends the loop, so the order of the list is the order of
    // preference.
    for (const auto& command : buildConversionCommands(source, output, tools.programs)) {
      if (runConversionCommand(command, output, tools.programs) && fileExists(output)) return true;
    }
    deleteQuietly(output);
    return false;
  });
}

}  // namespace

DisplayProxyTools DisplayProxyTools::platform() {
  DisplayProxyTools tools;
  tools.heif = &platformHeifDecoder();
  tools.raw = &platformRawDecoder();
  return tools;
}

bool writeDisplayProxyWithNativeDecoder(const fs::path& source, const fs::path& output, NativeProxyKind kind,
                                        const DisplayProxyTools& tools) {
  try {
    ensureImageCodec();
    const std::string bytes = files::readAll(source);
    DecodeResult decoded;
    if (kind == NativeProxyKind::heif && tools.heif) decoded = tools.heif->decode(bytes, HeifBands::rgbUnlessAlpha);
    if (kind == NativeProxyKind::raw && tools.raw) decoded = tools.raw->decode(bytes);
    if (!decoded.image) return false;
    const std::string jpeg = encodeJpeg(decoded.image->pixels, 90, decoded.image->exif);
    if (jpeg.empty()) return false;
    // A symbolic link at `output` is refused instead of written through, and a newly created file
    // is readable by its owner alone.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = true;
    // The inner try lets a failed write still reach the close below. The partial file is left in
    // place, so deleting it is up to the caller.
    try {
      files::writeAll(fd, jpeg, output);
      ok = ::fsync(fd) == 0;
    } catch (const std::exception&) {
      ok = false;
    }
    ::close(fd);
    return ok;
  } catch (...) {
    return false;
  }
}

Task<bool> generateHighEfficiencyDisplayProxy(fs::path source, fs::path output, DisplayProxyTools tools) {
  std::error_code error;
  fs::create_directories(output.parent_path(), error);
  // Success is judged in part by the output being there, so a leftover must not pass for a fresh
  // result.
  deleteQuietly(output);
  if (isRawImagePath(source.string())) {
    if (!tools.raw || !tools.raw->available()) co_return false;
    co_return co_await throughNativeDecoder(source, output, NativeProxyKind::raw, tools);
  }
  const auto kind = co_await onWorker(Lane::io, [source] { return metadata::sniffImageContainer(source); });
  if (kind != metadata::ImageContainerKind::heif) co_return false;
  if (tools.heif && tools.heif->available()) {
    // Held until the JPEG is written: the decoded picture lives that long.
    DecodeGate::Pass pass = co_await fullSizeHeifDecodeGate().enter();
    if (co_await throughNativeDecoder(source, output, NativeProxyKind::heif, tools)) co_return true;
    // The decoded picture is gone by now, and the converters may take long; other HEIF decodes
    // need not wait for them.
    pass.release();
    deleteQuietly(output);
  }
  co_return co_await throughConverters(source, output, tools);
}

Task<std::optional<fs::path>> generateDisplayProxy(CachedImageDescriptor descriptor, fs::path directory,
                                                   DisplayProxyTools tools) {
  const fs::path target = descriptor.displayProxyPath(directory);
  if (co_await onWorker(Lane::io, [target] { return isUsableCacheFile(target); })) co_return target;
  co_await onWorker(Lane::io, [directory, descriptor] {
    files::ensurePrivateDirectory(directory);
    deleteObsoleteSourceVariants(directory, descriptor.sourceHash, descriptor.sourceVersionPrefix());
  });
  const fs::path part = cachePartPathFor(target);
  std::optional<fs::path> result;
  try {
    // The commit runs only after a successful write, since && skips the second co_await otherwise.
    if (co_await generateHighEfficiencyDisplayProxy(descriptor.sourcePath, part, tools) &&
        co_await onWorker(Lane::io, [part, target] { return commitCachePart(part, target); })) {
      result = target;
    }
  } catch (...) {
    // Cleanup here has to be a plain call, as co_await is not allowed inside a catch block.
    deleteQuietly(part);
    throw;
  }
  deleteQuietly(part);
  co_return result;
}

}  // namespace lumarex
