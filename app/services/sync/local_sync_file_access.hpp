#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/local_time.hpp"
#include "core/stream.hpp"
#include "core/task.hpp"

namespace lumarex {

class SyncStagingFiles;

// Size and last change of a file, as the file system gives them (the time to
// the microsecond, floored).
struct LocalSyncFileStat {
  std::int64_t size = 0;
  localtime::Moment modified{};

  bool operator==(const LocalSyncFileStat&) const = default;
};

// Keeps the one digest handed to it; a later one replaces an earlier one.
// The hashes below finish their digest into one and read it back.
class DigestSink {
 public:
  void add(std::string hex) { value_ = std::move(hex); }
  const std::optional<std::string>& value() const { return value_; }

 private:
  std::optional<std::string> value_;
};

// What the sync engine reads of local files. The engine holds this
// interface so that its steps can run on files a test controls. Every path
// is absolute.
class LocalSyncFileAccess {
 public:
  virtual ~LocalSyncFileAccess() = default;
  // None when nothing is at the path or it cannot be read; a folder gives
  // its own size and time. Never throws.
  virtual Task<std::optional<LocalSyncFileStat>> stat(std::string path) const = 0;
  // The whole content in order, in chunks. A failure (no file, not a plain
  // file, a read error) ends the stream with its error.
  virtual Stream<std::string> openRead(std::string path) const = 0;
  virtual Task<std::optional<std::string>> quickHashHex(std::string path) const = 0;
  // Gives none once `stop` is triggered, also half-way through a file.
  virtual Task<std::optional<std::string>> sha256Hex(std::string path, std::stop_token stop) const = 0;
  Task<std::optional<std::string>> sha256Hex(std::string path) const { return sha256Hex(std::move(path), {}); }
  // Completes once nothing is at the path; a failure of the delete itself
  // (a folder, a read-only folder) is thrown to the caller.
  virtual Task<void> deleteFileIfExists(std::string path) const = 0;
  // A new path in the private folder where downloads are written before
  // they are placed; fails when there is no such folder or it cannot be made.
  virtual Task<std::string> createTempFilePath(std::string fileName) const;
  // Removes what interrupted downloads left in that folder; never fails.
  virtual Task<void> cleanupStaleTempFiles() const;
};

// Local file reads for sync and for content comparisons. Files are opened
// without blocking on a FIFO or a device and read only when they are plain
// files; nothing of this runs on the calling thread.
class IoLocalSyncFileAccess final : public LocalSyncFileAccess {
 public:
  using LocalSyncFileAccess::sha256Hex;

  // Without a staging folder: downloads cannot be staged (reads and hashes
  // only).
  IoLocalSyncFileAccess() = default;
  // Downloads are staged in `staging`.
  explicit IoLocalSyncFileAccess(std::shared_ptr<SyncStagingFiles> staging) : staging_(std::move(staging)) {}

  // On the I/O lane; follows a link to what it names.
  Task<std::optional<LocalSyncFileStat>> stat(std::string path) const override;
  // Chunks of up to 256 KiB, each read on the I/O lane after the previous
  // one was queued for the listener; reading stops when the listener
  // cancels.
  Stream<std::string> openRead(std::string path) const override;
  // SHA-256, lower-case hex, of the length in decimal, ":", the first
  // 256 KiB and, for a file over 512 KiB, the last 256 KiB. None on any
  // failure; never throws. Reads on the I/O lane.
  Task<std::optional<std::string>> quickHashHex(std::string path) const override;
  // SHA-256, lower-case hex, of the whole file, read in 1 MiB blocks on the
  // CPU lane; none on any failure or once stopped; never throws.
  Task<std::optional<std::string>> sha256Hex(std::string path, std::stop_token stop) const override;
  // On the I/O lane.
  Task<void> deleteFileIfExists(std::string path) const override;
  Task<std::string> createTempFilePath(std::string fileName) const override;
  Task<void> cleanupStaleTempFiles() const override;

 private:
  std::shared_ptr<SyncStagingFiles> staging_;
};

// The same two hashes, computed in the calling thread (they block).
std::optional<std::string> quickHashHexNow(const std::string& path);
std::optional<std::string> sha256HexNow(const std::string& path, std::stop_token stop = {});

}  // namespace lumarex
