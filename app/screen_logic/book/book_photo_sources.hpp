#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/generation.hpp"
#include "core/task.hpp"

namespace lumarex {

// Where a book page's picture comes from: a displayable file and the width
// it is decoded to (0 or less: its own size). Pixels are never kept here;
// they live in the decoded-image cache, keyed by the file's modification
// time, so a picture edited in place shows its new pixels.
struct BookPhotoSource {
  std::string path;
  int decodeWidth = 0;
  bool operator==(const BookPhotoSource&) const = default;
};

// path + "|" + the decode width in decimal.
std::string bookPhotoKey(const std::string& path, int decodeWidth);

// The sources already found, oldest dropped first once 128 are held.
class BookPhotoMemo {
 public:
  static constexpr std::size_t kCapacity = 128;

  std::optional<BookPhotoSource> find(const std::string& key) const;
  // Replaces an entry of the same key in place.
  void remember(const std::string& key, BookPhotoSource source);
  std::size_t size() const { return entries_.size(); }

 private:
  using Entries = std::list<std::pair<std::string, BookPhotoSource>>;
  Entries entries_;  // oldest first
  std::unordered_map<std::string, Entries::iterator> index_;
};

// Finds the displayable file for a media path (the file itself, or a cached
// display copy of a format that cannot be shown directly) and remembers it.
class BookPhotoSources {
 public:
  // The thumbnail cache's display path of a media file; none when there is
  // none. Never throws.
  using DisplayPath = std::function<Task<std::optional<std::string>>(std::string path)>;

  explicit BookPhotoSources(DisplayPath displayPath) : displayPath_(std::move(displayPath)) {}

  // The remembered source, without looking at the file.
  std::optional<BookPhotoSource> ifReady(int decodeWidth, const std::string& path) const;
  // Resolves a source; none for an empty path or a display path that does
  // not exist, and none once these sources are destroyed before the answer
  // (nothing is remembered then). Resumes on the calling loop.
  Task<std::optional<BookPhotoSource>> resolve(int decodeWidth, std::string path);

  const BookPhotoMemo& memo() const { return memo_; }

 private:
  DisplayPath displayPath_;
  BookPhotoMemo memo_;
  LifeGuard life_;
};

}  // namespace lumarex
