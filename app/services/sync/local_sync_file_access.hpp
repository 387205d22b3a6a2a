#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// What the sync engine reads of local files. The engine holds this
// interface so that its steps can run on files a test controls.
class LocalSyncFileAccess {
 public:
  virtual ~LocalSyncFileAccess() = default;
  virtual Task<std::optional<std::string>> quickHashHex(std::string path) const = 0;
  virtual Task<std::optional<std::string>> sha256Hex(std::string path) const = 0;
};

// Content hashes of local files, for comparing a file with another without
// sending or keeping its bytes. Files are opened without blocking on a FIFO
// or a device and read only when they are regular files.
class IoLocalSyncFileAccess final : public LocalSyncFileAccess {
 public:
  // SHA-256, lower-case hex, of the length in decimal, ":", the first
  // 256 KiB and, for a file over 512 KiB, the last 256 KiB. None on any
  // failure; never throws. Reads on the I/O lane.
  Task<std::optional<std::string>> quickHashHex(std::string path) const override;
  // SHA-256, lower-case hex, of the whole file; none on any failure; never
  // throws. Reads on the I/O lane.
  Task<std::optional<std::string>> sha256Hex(std::string path) const override;
};

// The same two hashes, computed in the calling thread (they block).
std::optional<std::string> quickHashHexNow(const std::string& path);
std::optional<std::string> sha256HexNow(const std::string& path);

}  // namespace lumarex
