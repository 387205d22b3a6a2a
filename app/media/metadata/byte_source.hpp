#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/unique_fd.hpp"

// Random-access bytes for the metadata readers: a file read in small pieces
// (never loaded whole) or bytes already in memory.
namespace lumarex::metadata {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t length() const = 0;
  // Up to `count` bytes at `offset`, fewer at the end, none before 0 or
  // behind the end. Throws std::system_error when the file cannot be read.
  virtual std::string read(std::int64_t offset, std::size_t count) const = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t length() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::string read(std::int64_t offset, std::size_t count) const override;

 private:
  std::string_view bytes_;
};

class FileByteSource final : public ByteSource {
 public:
  // A regular file opened for reading, or none (missing, refused, a folder,
  // a FIFO or a device, which could block or never end).
  static std::optional<FileByteSource> open(const std::filesystem::path& path);

  std::int64_t length() const override { return length_; }
  std::string read(std::int64_t offset, std::size_t count) const override;

 private:
  FileByteSource(UniqueFd fd, std::int64_t length) : fd_(std::move(fd)), length_(length) {}
  UniqueFd fd_;
  std::int64_t length_ = 0;
};

}  // namespace lumarex::metadata
