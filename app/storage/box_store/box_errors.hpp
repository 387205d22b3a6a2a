#pragma once

#include <stdexcept>
#include <string>

namespace lumarex {

// Every error the box store raises itself (file-system errors arrive as
// std::system_error).
class BoxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key that the file format cannot hold: a text key over 255 UTF-8 bytes, or
// one that is not valid UTF-8. Nothing was written.
class BoxKeyError : public BoxError {
 public:
  using BoxError::BoxError;
};

// A value that could not be read back once written (text that is not valid
// UTF-8, a big integer that is not digits, ...). Nothing was written.
class BoxValueError : public BoxError {
 public:
  using BoxError::BoxError;
};

// A frame with a good checksum whose contents cannot be decoded; the box does
// not open.
class BoxFormatError : public BoxError {
 public:
  using BoxError::BoxError;
};

// One of the box's files is not a regular file of its own (a symbolic link,
// a folder, a pipe, ...) or is too large to be a box. Nothing was changed.
class BoxFileError : public BoxError {
 public:
  using BoxError::BoxError;
};

// Another process holds the box's lock file.
class BoxLockedError : public BoxError {
 public:
  using BoxError::BoxError;
};

// The data file could not be put back after a failed write or compaction;
// the box refuses further changes until the process restarts.
class BoxBrokenError : public BoxError {
 public:
  using BoxError::BoxError;
};

}  // namespace lumarex
