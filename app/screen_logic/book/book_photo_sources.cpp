/*
 * Turns a media path and a decode width into a displayable file and remembers the answer in a
 * bounded memo. ifReady answers from the memo alone, while resolve asks for the display path,
 * checks the file on the io lane and then stores the source under the same key. Failures are not
 * remembered, so a later resolve looks again.
 */
#include "screen_logic/book/book_photo_sources.hpp"

#include <filesystem>
#include <system_error>

#include "core/on_worker.hpp"

namespace lumarex {

std::string bookPhotoKey(const std::string& path, int decodeWidth) {
  return path + "|" + std::to_string(decodeWidth);
}

std::optional<BookPhotoSource> BookPhotoMemo::find(const std::string& key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  return it->second->second;
}

void BookPhotoMemo::remember(const std::string& key, BookPhotoSource source) {
  if (auto it = index_.find(key); it != index_.end()) {
    it->second->second = std::move(source);
    return;
  }
  // The index entry goes first, because its key is read from the list node that pop_front
  // destroys.
  if (entries_.size() >= kCapacity) {
    index_.erase(entries_.front().first);
    entries_.pop_front();
  }
  entries_.emplace_back(key, std::move(source));
  index_[key] = std::prev(entries_.end());
}

std::optional<BookPhotoSource> BookPhotoSources::ifReady(int decodeWidth, const std::string& path) const {
  return memo_.find(bookPhotoKey(path, decodeWidth));
}

Task<std::optional<BookPhotoSource>> BookPhotoSources::resolve(int decodeWidth, std::string path) {
  if (path.empty()) co_return std::nullopt;
  // The book that owns these sources may close while the file is looked
  // at: then nothing here is touched again.
  const LifeToken alive = life_.token();
  std::optional<std::string> display = co_await displayPath_(path);
  if (!alive || !display || display->empty()) co_return std::nullopt;
  // The error_code overload makes a failed lookup answer false, which ends as no source.
  const bool exists = co_await onWorker(Lane::io, [file = *display] {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
  });
  if (!alive || !exists) co_return std::nullopt;
  BookPhotoSource source{*display, decodeWidth > 0 ? decodeWidth : 0};
  memo_.remember(bookPhotoKey(path, decodeWidth), source);
  co_return source;
}

}  // namespace lumarex
