#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumarex {

// The files the app keeps in its own folders. Each kind has a size past which
// the file cannot be one the app wrote, so it is refused before it is read.
enum class OwnFileKind {
  preferences,   // preferences.json: a few hundred entries at most
  sessionToken,  // session.token: one bearer token
};

std::size_t ownFileMaxBytes(OwnFileKind kind);

// Why one of the app's own files could not be read. Anyone can put anything
// in these folders, so every way a file can fail to be ours has a type of its
// own: the callers tell "not there yet" (a first start) from "there but not
// something we could have written" (set it aside, use defaults) from "there
// but the system would not let us read it" (a real failure).
class OwnFileError : public std::runtime_error {
 public:
  OwnFileError(const std::string& what, std::filesystem::path path)
      : std::runtime_error(what), path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Nothing at the path.
class OwnFileMissing : public OwnFileError {
 public:
  using OwnFileError::OwnFileError;
};

// A link (even to a regular file), folder, FIFO, socket or device.
class OwnFileNotRegular : public OwnFileError {
 public:
  using OwnFileError::OwnFileError;
};

// Larger than the kind allows.
class OwnFileTooLarge : public OwnFileError {
 public:
  using OwnFileError::OwnFileError;
};

// Refused by the system (permissions, I/O error, a path through a file).
class OwnFileUnreadable : public OwnFileError {
 public:
  OwnFileUnreadable(const std::string& what, std::filesystem::path path, int error)
      : OwnFileError(what, std::move(path)), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// The whole file, opened without following a link at its last step, without
// waiting on a FIFO or device, and read only when it is a regular file of at
// most `maxBytes`. Throws one of the OwnFile* errors above otherwise; never
// blocks for longer than reading a regular file takes.
std::string readOwnFile(const std::filesystem::path& file, std::size_t maxBytes);
std::string readOwnFile(const std::filesystem::path& file, OwnFileKind kind);

// As readOwnFile, but a missing file is nothing rather than an error.
std::optional<std::string> readOwnFileIfPresent(const std::filesystem::path& file, OwnFileKind kind);

// Opens (and with O_CREAT makes, mode `mode`) one of the app's own files for
// writing in place, e.g. to lock it: the same refusals as readOwnFile, so a
// link is never followed (nor a file made at its target) and a FIFO never
// waited on. Answers the descriptor, which the caller closes.
int openOwnFileForWriting(const std::filesystem::path& file, int flags, mode_t mode = 0600);

}  // namespace lumarex
